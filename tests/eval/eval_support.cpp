/*
 * Builds positions for the evaluation tests and rewrites their FEN text. EvalPosition owns the
 * position and both tables and hangs raw pointers to the tables on the position, so a Position
 * taken from it can use them only while the EvalPosition lives. The text helpers work on strings
 * alone.
 */
#include "eval_support.h"

#include <cctype>
#include <sstream>
#include <vector>

EvalPosition::EvalPosition(const std::string& fen, bool chess960)
    : pos(make_position(fen, chess960)),
      materialTable(new MaterialEntry[MATERIAL_TABLE_SIZE]()),
      pawnTable(new PawnEntry[PAWN_TABLE_SIZE]()) {
  pos->materialTable = materialTable.get();
  pos->pawnTable = pawnTable.get();
}

static char swap_case(char c) {
  return std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
}

std::string flip_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castling = "-", ep = "-", rest;
  in >> board >> side >> castling >> ep;
  std::getline(in, rest);

  std::vector<std::string> ranks;
  std::stringstream ss(board);
  for (std::string r; std::getline(ss, r, '/');) ranks.push_back(r);
  std::string flipped;
  for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
    if (!flipped.empty()) flipped += '/';
    for (char c : *it) flipped += std::isalpha(static_cast<unsigned char>(c)) ? swap_case(c) : c;
  }

  std::string newCastling;
  for (char c : castling) newCastling += c == '-' ? c : swap_case(c);
  std::string newEp = ep;
  // The file letter stays and the rank is mirrored: e3 gives '1' + ('8' - '3') = '6', so e6. A "-"
  // passes through unchanged.
  if (ep.size() == 2) newEp[1] = char('1' + ('8' - ep[1]));

  return flipped + (side == "w" ? " b " : " w ") + newCastling + " " + newEp + rest;
}

std::string suite_fen(const std::string& line) {
  if (line.rfind("epd ", 0) != 0 && line.rfind("fen ", 0) != 0) return "";
  return line.substr(4);
}
