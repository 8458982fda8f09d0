// Solved materials held in memory, and how a move that changes the material finds the value of
// the position it leads to.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board_index.h"
#include "tb_moves.h"
#include "values.h"

struct Table {
  Material mat;
  Layout lay;
  std::vector<uint16_t> dtm;  // [index] distance to mate code (values.h), no fifty-move rule
  std::vector<uint8_t> wdl;   // [index] class under the fifty-move rule + 2, WDL_INVALID for no position
  double seconds = 0;         // time the solve took
};

struct TableSet {
  std::map<std::string, std::unique_ptr<Table>> tables;  // by canonical name
  const Table* find(const std::string& name) const;
};

// A position of any material, the way captures and promotions produce it: pieces and squares.
struct LoosePosition {
  int n = 0;
  Piece piece[MAX_TB_PIECES];
  int sq[MAX_TB_PIECES];
  Color stm = WHITE;
};

// How the squares of a position of one material become those of the material a capture or a
// promotion leads to: child slot k takes parent slot from[k] (PROMOTED: the promoted piece).
struct Link {
  const Table* table = nullptr;  // null for bare kings (always drawn)
  bool swap = false;             // the child's white is the parent's black (squares rank-mirrored)
  int8_t from[MAX_TB_PIECES];
  int n = 0;
};
constexpr int8_t PROMOTED = -2;

// The link of a move that removes `removed` (or -1) and promotes the pawn of slot `promoSlot` to
// `promoted` (or -1, 0). Every material it leads to must be in the set.
Link make_link(const Layout& parent, const TableSet& set, int removed, int promoSlot, Piece promoted);

// The squares of the child position after the move: `after` holds the parent's squares after the
// move (the removed slot included, ignored), `promoSq` the promotion square.
bool link_squares(const Link& link, const Squares& after, int promoSq, Squares* child);

// Where the moves of one material lead: its own table for pawn moves, the linked tables for
// captures and promotions (every link built once).
struct MoveLinks {
  const Table* self = nullptr;
  std::vector<Link> links;  // [(removed + 1) * 256 + (promoted slot + 1) * 16 + promoted piece]

  const Link& of(int removed, int promoSlot, Piece promo) const;
  // The value the move leads to (not for quiet moves, whose index is the caller's, nor double
  // pushes, whose en passant answers the caller weighs); `values` picks the distance or the class.
  template <class T>
  T after(const GenMove& m, std::vector<T> Table::*values, T bareKings) const;
};

// The links of the material of `self`, whose dependencies must all be in the set; `self` need not
// be solved yet.
MoveLinks make_move_links(const Table& self, const TableSet& set);

// Values of any position whose material is in the set (bare kings: draw). False when absent.
bool loose_values(const TableSet& set, const LoosePosition& p, uint16_t* dtm, uint8_t* wdl);

template <class T>
T MoveLinks::after(const GenMove& m, std::vector<T> Table::*values, T bareKings) const {
  if (m.kind == MK_PAWN || m.kind == MK_DOUBLE) return (self->*values)[index_canonical(self->lay, m.after)];
  const Link& k = of(m.victim, m.kind == MK_PROMO ? m.slot : -1, m.promo);
  if (!k.table) return bareKings;
  Squares c;
  link_squares(k, m.after, m.to, &c);
  return (k.table->*values)[index_canonical(k.table->lay, c)];
}
