/*
 * Turns table names into piece counts and back, and works out which materials must be solved
 * before others. Names pass through one canonical spelling, so KRvKQ and KQvKR count as the same
 * material and the sets of names catch duplicates. Dependencies are found by editing the counts
 * for each capture and promotion and naming the result. The solving order is a depth-first walk
 * over those names.
 */
#include "material.h"

#include <algorithm>
#include <functional>
#include <set>

#include "board/psqt.h"

namespace {

// LetterTypes must keep the same sequence, since one index serves both. The position is also the
// rank by which sides are compared.
constexpr char Letters[] = "QRBNP";  // the order of letters within a side
constexpr PieceType LetterTypes[] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};

// One side's letters after the king, strongest first.
std::string side_letters(const std::array<int, 16>& count, Color c) {
  std::string s;
  for (int i = 0; i < 5; i++) s.append(size_t(count[make_piece(c, LetterTypes[i])]), Letters[i]);
  return s;
}

// Orders sides as the registry names them: more pieces first, then the stronger letters first.
bool side_before(const std::string& a, const std::string& b) {
  // Piece count outranks strength: RP comes before Q, while among equal counts QN comes before RR.
  if (a.size() != b.size()) return a.size() > b.size();
  for (size_t i = 0; i < a.size(); i++) {
    const size_t ia = std::string_view(Letters).find(a[i]), ib = std::string_view(Letters).find(b[i]);
    if (ia != ib) return ia < ib;
  }
  // Equal sides count as in order, so a symmetric material is never swapped.
  return true;
}

}  // namespace

bool material_counts(std::string_view name, std::array<int, 16>* count) {
  count->fill(0);
  Color c = WHITE;
  for (size_t i = 0; i < name.size(); i++) {
    const char ch = name[i];
    if (ch == 'v') {
      if (c == BLACK) return false;
      c = BLACK;
      continue;
    }
    const size_t letter = std::string_view("KQRBNP").find(ch);
    if (letter == std::string_view::npos) return false;
    const PieceType pt = letter == 0 ? KING : LetterTypes[letter - 1];
    (*count)[make_piece(c, pt)]++;
  }
  // Black is current only once a v was read, so a name without one fails here.
  return c == BLACK && (*count)[W_KING] == 1 && (*count)[B_KING] == 1;
}

std::string canonical_name(const std::array<int, 16>& count, bool* swapped) {
  const std::string w = side_letters(count, WHITE), b = side_letters(count, BLACK);
  const bool swap = !side_before(w, b);
  if (swapped) *swapped = swap;
  return swap ? "K" + b + "vK" + w : "K" + w + "vK" + b;
}

bool material_parse(std::string_view name, Material* out, std::string* error) {
  std::array<int, 16> count;
  if (!material_counts(name, &count)) {
    *error = "not a material name (one K per side, then Q, R, B, N, P, the sides split by v): " + std::string(name);
    return false;
  }
  bool swapped;
  const std::string canon = canonical_name(count, &swapped);
  int n = 0;
  for (int c : count) n += c;
  if (n < 3 || n > 7) {
    *error = "a material needs three to seven pieces: " + std::string(name);
    return false;
  }
  Material m;
  m.name = canon;
  m.numPieces = n;
  // Flipping bit 8 of a piece code changes its colour, so a swapped name has its two sides
  // exchanged to match the canonical one.
  for (int pc = 0; pc < 16; pc++) m.count[pc] = count[pc ^ (swapped ? 8 : 0)];
  m.hasPawns = m.count[W_PAWN] + m.count[B_PAWN] > 0;
  m.symmetric = true;
  for (int pt = PAWN; pt <= KING; pt++) m.symmetric &= m.count[make_piece(WHITE, pt)] == m.count[make_piece(BLACK, pt)];
  // Summed from the counts after the swap, so both spellings of a material get the same key.
  for (int pc = 0; pc < 16; pc++) m.key += uint64_t(m.count[pc]) * matKey[pc];
  *out = m;
  return true;
}

std::vector<std::string> material_children(const Material& m) {
  std::set<std::string> out;
  auto add = [&](std::array<int, 16> c) {
    int n = 0;
    for (int x : c) n += x;
    // Two pieces can only be the bare kings, since kings are never removed.
    if (n > 2) out.insert(canonical_name(c));
  };
  for (int pc = 0; pc < 16; pc++) {
    if (!m.count[pc] || type_of(pc) == KING) continue;
    // A capture of this piece.
    std::array<int, 16> c = m.count;
    c[pc]--;
    add(c);
    if (type_of(pc) != PAWN) continue;
    // A promotion of this pawn, quiet or capturing a piece (never a pawn) of the other colour.
    for (PieceType pt : {QUEEN, ROOK, BISHOP, KNIGHT}) {
      std::array<int, 16> p = m.count;
      p[pc]--;
      p[make_piece(color_of(pc), pt)]++;
      add(p);
      // Pawns are left out because none can stand on the promotion rank.
      for (PieceType victim : {QUEEN, ROOK, BISHOP, KNIGHT}) {
        const Piece v = make_piece(color_of(pc) ^ 1, victim);
        if (!p[v]) continue;
        std::array<int, 16> q = p;
        q[v]--;
        add(q);
      }
    }
  }
  return {out.begin(), out.end()};
}

// Each name is appended after its children: KPvK alone gives KBvK, KNvK, KQvK, KRvK, KPvK. The
// walk ends because every step removes a piece or turns a pawn into one.
std::vector<std::string> solve_order(const std::vector<std::string>& names) {
  std::vector<std::string> order;
  std::set<std::string> seen;
  std::function<void(const std::string&)> visit = [&](const std::string& name) {
    // Marked on entry, so a material reached along several paths is listed once.
    if (!seen.insert(name).second) return;
    Material m;
    std::string error;
    if (!material_parse(name, &m, &error)) return;
    for (const std::string& child : material_children(m)) visit(child);
    order.push_back(m.name);
  };
  for (const std::string& name : names) {
    Material m;
    std::string error;
    if (material_parse(name, &m, &error)) visit(m.name);
  }
  return order;
}
