// Squares and moves by their text, move lists as vectors, and playing moves by text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board/position.h"
#include "moves/movegen.h"
#include "support.h"

inline constexpr const char* START_POSITION = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

inline Square sq(const char* s) { return make_square(s[0] - 'a', s[1] - '1'); }

// Bitboard of squares given as "e4 d5 ...".
inline Bitboard squares(const std::string& text) {
  std::istringstream in(text);
  Bitboard b = 0;
  for (std::string s; in >> s;) b |= sq_bb(sq(s.c_str()));
  return b;
}

// A NORMAL move from its four-character text.
inline Move mv(const char* s) { return make_move(sq(s), sq(s + 2)); }

using Generator = ScoredMove* (*)(const Position*, ScoredMove*);

inline std::vector<Move> generated(const Position* pos, Generator gen) {
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = gen(pos, list);
  std::vector<Move> moves;
  for (ScoredMove* m = list; m < end; m++) moves.push_back(m->move);
  return moves;
}

inline std::string move_text(Move m, bool chess960 = false) {
  char buf[8];
  return uci_move(buf, m, chess960);
}

// "e2e4 e7e5 ..." in generation order.
inline std::string texts(const std::vector<Move>& moves, bool chess960 = false) {
  std::string out;
  for (Move m : moves) out += (out.empty() ? "" : " ") + move_text(m, chess960);
  return out;
}

inline bool contains(const std::vector<Move>& moves, Move m) {
  return std::find(moves.begin(), moves.end(), m) != moves.end();
}

// The legal move with this text, or MOVE_NONE.
inline Move legal_move(const Position* pos, const std::string& text) {
  for (Move m : generated(pos, generate_legal))
    if (move_text(m, pos->isChess960) == text) return m;
  return MOVE_NONE;
}

// Plays legal moves given as text; fails the test on a move that is not legal.
inline void play(Position* pos, const std::string& line) {
  std::istringstream in(line);
  for (std::string text; in >> text;) {
    Move m = legal_move(pos, text);
    ASSERT_NE(m, MOVE_NONE) << text << " is not legal in " << fen_of(pos);
    do_move(pos, m, gives_check(pos, m));
  }
}

// The generated move (evasions in check, else non-evasions) with this text, or MOVE_NONE.
inline Move pseudo_move(const Position* pos, const std::string& text) {
  for (Move m : generated(pos, checkers(pos) ? generate_evasions : generate_non_evasions))
    if (move_text(m, pos->isChess960) == text) return m;
  return MOVE_NONE;
}
