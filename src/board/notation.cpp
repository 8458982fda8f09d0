#include "board/notation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

char* uci_value(char* buf, Value v) {
  // Values stay within +-32002, so the numbers are short (the clamp only tells the compiler).
  if (std::abs(v) < VALUE_MATE_IN_MAX_PLY)
    std::snprintf(buf, 16, "cp %d", std::clamp(v * 100 / PawnValueEg, -99999, 99999));
  else
    std::snprintf(buf, 16, "mate %d",
                  std::clamp(v > 0 ? (VALUE_INFINITE - v) / 2 : (-VALUE_MATE - v) / 2, -9999, 9999));
  return buf;
}

char* uci_square(char* buf, Square s) {
  buf[0] = char('a' + file_of(s));
  buf[1] = char('1' + rank_of(s));
  buf[2] = 0;
  return buf;
}

const char* uci_move(char* buf, Move m, bool chess960) {
  if (m == MOVE_NONE) return "(none)";
  if (m == MOVE_NULL) return "0000";
  Square from = from_sq(m), to = to_sq(m);
  // Castling is stored as the king taking its own rook; standard notation shows the king's destination.
  if (type_of_move(m) == CASTLING && !chess960) to = make_square(to > from ? FILE_G : FILE_C, rank_of(from));
  uci_square(buf, from);
  uci_square(buf + 2, to);
  if (type_of_move(m) == PROMOTION) {
    buf[4] = " pnbrqk"[promotion_type(m)];
    buf[5] = 0;
  }
  return buf;
}

namespace {

// Length of the UTF-8 sequence at text[i] (1 to 4), or 0 when it is no valid character.
size_t utf8_length(std::string_view text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xc2 && c < 0xe0 ? 2 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xf0 && c < 0xf5 ? 4 : 0;
  if (!n || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return 0;
  const unsigned char d = n > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d >= 0xa0) || (c == 0xf0 && d < 0x90) || (c == 0xf4 && d >= 0x90))
    return 0;
  return n;
}

}  // namespace

std::string printable_text(std::string_view text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_length(text, i);
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t take = n ? n : 1;
    if (out.size() + take > limit) return out + "...";
    if (!n || c < 0x20 || c == 0x7f)
      out += '?';
    else
      out.append(text.substr(i, n));
    i += take;
  }
  return out;
}
