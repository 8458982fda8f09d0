/*
 * Carries a position over to the table of another material. make_link works out which parent slot
 * feeds each child slot and whether the colours are exchanged; make_move_links stores one such
 * link per capture or promotion under an integer key, and link_squares applies a link to a
 * concrete position. loose_values does the same matching directly from a piece list and reads both
 * values.
 */
#include "table_set.h"

const Table* TableSet::find(const std::string& name) const {
  auto it = tables.find(name);
  return it == tables.end() ? nullptr : it->second.get();
}

Link make_link(const Layout& parent, const TableSet& set, int removed, int promoSlot, Piece promoted) {
  std::array<int, 16> count{};
  for (int i = 0; i < parent.n; i++)
    if (i != removed && i != promoSlot) count[parent.piece[i]]++;
  if (promoSlot >= 0) count[promoted]++;
  Link link;
  int pieces = 0;
  for (int c : count) pieces += c;
  if (pieces == 2) return link;  // bare kings
  const std::string name = canonical_name(count, &link.swap);
  // A null table reads as a draw in MoveLinks::after, so the child material must already be in the
  // set.
  link.table = set.find(name);
  if (!link.table) return link;
  const Layout& cl = link.table->lay;
  link.n = cl.n;
  bool used[MAX_TB_PIECES] = {};
  bool promoUsed = false;
  for (int k = 0; k < cl.n; k++) {
    const Piece want = cl.piece[k] ^ (link.swap ? 8 : 0);
    link.from[k] = -1;
    // The promoted piece takes the first child slot of its kind; later slots of that kind go to
    // pieces the parent already had.
    if (promoSlot >= 0 && !promoUsed && want == promoted) {
      link.from[k] = PROMOTED;
      promoUsed = true;
      continue;
    }
    for (int i = 0; i < parent.n; i++)
      if (!used[i] && i != removed && i != promoSlot && parent.piece[i] == want) {
        used[i] = true;
        link.from[k] = int8_t(i);
        break;
      }
  }
  return link;
}

bool link_squares(const Link& link, const Squares& after, int promoSq, Squares* child) {
  for (int k = 0; k < link.n; k++) {
    const int s = link.from[k] == PROMOTED ? promoSq : after.sq[link.from[k]];
    // Exchanging colours mirrors the ranks: square 12 becomes 52. The side to move flips with it
    // below.
    child->sq[k] = link.swap ? (s ^ 56) : s;
  }
  child->stm = after.stm ^ Color(link.swap);
  return true;
}

namespace {

// The added ones make room for -1, so a key with nothing removed or promoted is 0; removed 2, slot
// 0, piece 5 gives 3 * 256 + 16 + 5 = 789.
int link_key(int removed, int promoSlot, Piece promo) { return (removed + 1) * 256 + (promoSlot + 1) * 16 + promo; }

}  // namespace

const Link& MoveLinks::of(int removed, int promoSlot, Piece promo) const {
  return links[size_t(link_key(removed, promoSlot, promo))];
}

MoveLinks make_move_links(const Table& self, const TableSet& set) {
  const Layout& l = self.lay;
  MoveLinks ml;
  ml.self = &self;
  ml.links.assign(size_t(link_key(MAX_TB_PIECES, 0, 0)), Link{});
  for (int removed = -1; removed < l.n; removed++) {
    if (removed >= 0 && type_of(l.piece[removed]) == KING) continue;
    ml.links[size_t(link_key(removed, -1, 0))] = make_link(l, set, removed, -1, 0);
    for (int p = 0; p < l.numPawns; p++) {
      if (p == removed) continue;
      // A promoting pawn can only capture the other colour, so these entries stay empty.
      if (removed >= 0 && color_of(l.piece[removed]) == color_of(l.piece[p])) continue;
      for (PieceType pt : {QUEEN, ROOK, BISHOP, KNIGHT}) {
        const Piece promo = make_piece(color_of(l.piece[p]), pt);
        ml.links[size_t(link_key(removed, p, promo))] = make_link(l, set, removed, p, promo);
      }
    }
  }
  return ml;
}

bool loose_values(const TableSet& set, const LoosePosition& p, uint16_t* dtm, uint8_t* wdl) {
  std::array<int, 16> count{};
  for (int i = 0; i < p.n; i++) count[p.piece[i]]++;
  if (p.n == 2) {
    *dtm = V_DRAW;
    *wdl = WDL_DRAW;
    return true;
  }
  bool swap;
  const Table* t = set.find(canonical_name(count, &swap));
  if (!t) return false;
  Squares s;
  bool used[MAX_TB_PIECES] = {};
  for (int k = 0; k < t->lay.n; k++) {
    const Piece want = t->lay.piece[k] ^ (swap ? 8 : 0);
    for (int i = 0; i < p.n; i++)
      if (!used[i] && p.piece[i] == want) {
        used[i] = true;
        s.sq[k] = swap ? (p.sq[i] ^ 56) : p.sq[i];
        break;
      }
  }
  s.stm = p.stm ^ Color(swap);
  const uint64_t idx = index_canonical(t->lay, s);
  // Squares without an index also return false, leaving both outputs untouched.
  if (idx == NO_INDEX) return false;
  *dtm = t->dtm[idx];
  *wdl = t->wdl[idx];
  return true;
}
