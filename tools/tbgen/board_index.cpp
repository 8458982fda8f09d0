#include "board_index.h"

#include <algorithm>

namespace {

// The triangle a1-d1-d4 that holds the white king of pawnless positions: digit per square, -1 outside.
constexpr std::array<int, 64> make_triangle_digit() {
  std::array<int, 64> t{};
  int n = 0;
  for (int s = 0; s < 64; s++) t[s] = -1;
  for (int s = 0; s < 64; s++)
    if ((s & 7) < 4 && (s >> 3) <= (s & 7)) t[s] = n++;
  return t;
}
constexpr std::array<int, 64> TriangleDigit = make_triangle_digit();
constexpr std::array<int, 10> make_triangle_square() {
  std::array<int, 10> t{};
  for (int s = 0; s < 64; s++)
    if (TriangleDigit[s] >= 0) t[TriangleDigit[s]] = s;
  return t;
}
constexpr std::array<int, 10> TriangleSquare = make_triangle_square();

// The piece order of the index: pawns (white, then black), kings, then the other pieces by colour
// and strength.
constexpr Piece SlotOrder[] = {W_PAWN,   B_PAWN,   W_KING,  B_KING, W_QUEEN,  W_ROOK,
                               W_BISHOP, W_KNIGHT, B_QUEEN, B_ROOK, B_BISHOP, B_KNIGHT};

int digit_range(const Layout& l, int slot) {
  if (type_of(l.piece[slot]) == PAWN) return 48;
  if (slot == l.kingSlot) return l.pawns ? 32 : 10;
  return 64;
}

// Sorts the squares of every run of equal pieces, so equal pieces have one order.
void sort_runs(const Layout& l, Squares* s) {
  for (int i = 0; i < l.n; i = l.runEnd[i])
    if (l.runEnd[i] - i > 1) std::sort(s->sq.begin() + i, s->sq.begin() + l.runEnd[i]);
}

// The index of squares already in canonical orientation and order; NO_INDEX when a digit is out of range.
uint64_t encode(const Layout& l, const Squares& s) {
  uint64_t idx = 0;
  for (int i = 0; i < l.n; i++) {
    int d;
    const int sq = s.sq[i];
    if (type_of(l.piece[i]) == PAWN) {
      if (sq < 8 || sq >= 56) return NO_INDEX;
      d = sq - 8;
    } else if (i == l.kingSlot) {
      d = l.pawns ? ((sq & 7) < 4 ? (sq >> 3) * 4 + (sq & 7) : -1) : TriangleDigit[sq];
      if (d < 0) return NO_INDEX;
    } else {
      d = sq;
    }
    idx += uint64_t(d) * l.mult[i];
  }
  return idx * 2 + uint64_t(s.stm);
}

void transform(const Layout& l, Squares* s, int (*f)(int)) {
  for (int i = 0; i < l.n; i++) s->sq[i] = f(s->sq[i]);
}

}  // namespace

Layout layout_of(const Material& m) {
  Layout l;
  l.pawns = m.hasPawns;
  for (Piece pc : SlotOrder)
    for (int k = 0; k < m.count[pc]; k++) {
      if (pc == W_KING) l.kingSlot = l.n;
      if (type_of(pc) == KING) l.king[color_of(pc)] = l.n;
      if (type_of(pc) == PAWN) l.numPawns++;
      l.piece[l.n++] = pc;
    }
  for (int i = 0; i < l.n; i++) {
    int j = i;
    while (j < l.n && l.piece[j] == l.piece[i]) j++;
    l.runEnd[i] = j;
  }
  uint64_t m64 = 1;
  for (int i = l.n - 1; i >= 0; i--) {
    l.mult[i] = m64;
    m64 *= uint64_t(digit_range(l, i));
  }
  l.size = m64 * 2;
  l.numConfigs = 1;
  for (int i = 0; i < l.numPawns; i++) l.numConfigs *= 48;
  l.configPositions = l.size / l.numConfigs;
  return l;
}

void index_decode(const Layout& l, uint64_t idx, Squares* s) {
  s->stm = Color(idx & 1);
  uint64_t rest = idx >> 1;
  for (int i = 0; i < l.n; i++) {
    const uint64_t d = rest / l.mult[i];
    rest -= d * l.mult[i];
    if (type_of(l.piece[i]) == PAWN)
      s->sq[i] = int(d) + 8;
    else if (i == l.kingSlot)
      s->sq[i] = l.pawns ? int(d / 4) * 8 + int(d % 4) : TriangleSquare[d];
    else
      s->sq[i] = int(d);
  }
}

uint64_t index_canonical(const Layout& l, Squares s) {
  const int k = l.kingSlot;
  if (l.pawns) {
    if ((s.sq[k] & 7) >= 4) transform(l, &s, mirror_file);
    sort_runs(l, &s);
    return encode(l, s);
  }
  if ((s.sq[k] & 7) >= 4) transform(l, &s, mirror_file);
  if ((s.sq[k] >> 3) >= 4) transform(l, &s, mirror_rank);
  if ((s.sq[k] >> 3) > (s.sq[k] & 7)) transform(l, &s, flip_diag);
  Squares t = s;
  sort_runs(l, &s);
  const uint64_t a = encode(l, s);
  // A king on the diagonal keeps the diagonal symmetry: the smaller index of the two stands for both.
  if ((t.sq[k] >> 3) != (t.sq[k] & 7)) return a;
  transform(l, &t, flip_diag);
  sort_runs(l, &t);
  return std::min(a, encode(l, t));
}

Occupancy occupancy_of(const Layout& l, const Squares& s) {
  Occupancy o;
  for (int i = 0; i < l.n; i++) {
    if (s.sq[i] < 0) continue;
    o.all |= sq_bb(s.sq[i]);
    o.byColor[color_of(l.piece[i])] |= sq_bb(s.sq[i]);
  }
  return o;
}

bool placement_legal(const Layout& l, const Squares& s) {
  Bitboard occ = 0;
  for (int i = 0; i < l.n; i++) {
    if (occ & sq_bb(s.sq[i])) return false;
    occ |= sq_bb(s.sq[i]);
  }
  return !attacked(l, s, s.sq[l.king[s.stm ^ 1]], s.stm, occ);
}
