#include "tablebases/tb_index.h"

#include <utility>

#include "board/psqt.h"

uint64_t Binomial[7][64];
uint64_t PawnIdx[2][6][24];
uint64_t PawnFactorFile[6][4];
uint64_t PawnFactorRank[6][6];

void tb_index_init() {
  // Binomial[k][n] = choose(n, k), by Pascal's rule.
  for (int n = 0; n < 64; n++)
    for (int k = 0; k < 7; k++) Binomial[k][n] = k == 0 ? 1 : n == 0 ? 0 : Binomial[k - 1][n - 1] + Binomial[k][n - 1];

  // Leading-pawn placements: running sums over the positions of each group, in both encodings.
  for (int row = 0; row < 2; row++)
    for (int i = 0; i < 6; i++) {
      uint64_t sum = 0;
      const int perGroup = row == 0 ? 6 : 4;
      for (int j = 0; j < 24; j++) {
        const Square s = row == 0 ? make_square(j / 6, RANK_2 + j % 6) : make_square(j % 4, RANK_2 + j / 4);
        if (j % perGroup == 0) sum = 0;
        PawnIdx[row][i][j] = sum;
        sum += Binomial[i][PawnTwist[row][s]];
        if (j % perGroup == perGroup - 1) (row == 0 ? PawnFactorFile[i][j / 6] : PawnFactorRank[i][j / 4]) = sum;
      }
    }
}

// choose(n, m) as a falling product divided by m!.
static uint64_t choose(uint64_t n, int m) {
  uint64_t f = 1, l = 1;
  for (int i = 0; i < m; i++) {
    f *= n - i;
    l *= i + 1;
  }
  return f / l;
}

uint64_t init_enc_info(TBSubtable* sub, const TBEntryHeader* e, const uint8_t* desc, int shift, int t, TBEncoding enc) {
  const int n = e->numPieces;
  const auto* pe = static_cast<const TBPawnEntry*>(e);
  const bool pawns = enc != ENC_PIECE;
  const bool morePawns = pawns && pe->pawnCount[1] > 0;

  for (int i = 0; i < n; i++) {
    sub->pieceCodes[i] = (desc[1 + morePawns + i] >> shift) & 15;
    sub->groupSize[i] = 0;
  }

  // The list must name exactly the record's pieces (DTM files with pawns may name them with
  // the colours exchanged), each kind of piece in one run, so the probe fills every position.
  Key sum = 0, swapped = 0;
  for (int i = 0; i < n; i++) {
    sum += matKey[sub->pieceCodes[i]];
    swapped += matKey[sub->pieceCodes[i] ^ 8];
  }
  if (sum != e->key && !(enc == ENC_RANK && swapped == e->key)) return 0;
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && sub->pieceCodes[j] == sub->pieceCodes[i]) j++;
    for (int l = j; l < n; l++)
      if (sub->pieceCodes[l] == sub->pieceCodes[i]) return 0;
    i = j;
  }
  if (pawns) {
    for (int i = 0; i < pe->pawnCount[0]; i++)
      if (type_of(sub->pieceCodes[i]) != PAWN || sub->pieceCodes[i] != sub->pieceCodes[0]) return 0;
    for (int i = pe->pawnCount[0]; i < pe->pawnCount[0] + pe->pawnCount[1]; i++)
      if (sub->pieceCodes[i] != (sub->pieceCodes[0] ^ 8)) return 0;
  }

  const int order = (desc[0] >> shift) & 15;
  const int order2 = morePawns ? (desc[1] >> shift) & 15 : 15;

  // Piece groups: the leading group, the other colour's pawns, then runs of equal pieces.
  int k = sub->groupSize[0] = pawns ? pe->pawnCount[0] : static_cast<const TBPieceEntry*>(e)->kkEncoding ? 2 : 3;
  if (morePawns) {
    sub->groupSize[k] = pe->pawnCount[1];
    k += pe->pawnCount[1];
  }
  int groups = 1 + morePawns;
  for (int i = k; i < n; i += sub->groupSize[i]) {
    int j = i;
    while (j < n && sub->pieceCodes[j] == sub->pieceCodes[i]) j++;
    sub->groupSize[i] = uint8_t(j - i);
    groups++;
  }
  if (order >= groups || (morePawns && (order2 >= groups || order2 == order))) return 0;

  // Mixed-radix factors in the order the descriptor gives.
  uint64_t free = 64 - k, f = 1;
  for (int step = 0; k < n || step == order || step == order2; step++) {
    if (step == order) {
      sub->factor[0] = f;
      f *= enc == ENC_FILE                                   ? PawnFactorFile[sub->groupSize[0] - 1][t]
           : enc == ENC_RANK                                 ? PawnFactorRank[sub->groupSize[0] - 1][t]
           : static_cast<const TBPieceEntry*>(e)->kkEncoding ? KK_PAIRS
                                                             : TRIPLES;
    } else if (step == order2) {
      sub->factor[sub->groupSize[0]] = f;
      f *= choose(48 - sub->groupSize[0], sub->groupSize[sub->groupSize[0]]);
    } else {
      sub->factor[k] = f;
      f *= choose(free, sub->groupSize[k]);
      free -= sub->groupSize[k];
      k += sub->groupSize[k];
    }
  }
  return f;
}

// The index of the group of m squares at list position k among the squares the k pieces before it
// leave free; `offset` skips the ranks no square of the group can stand on (8 for pawns).
static uint64_t group_index(int* p, int k, int m, int offset) {
  // Sort the group's squares increasingly.
  for (int i = k; i < k + m; i++)
    for (int j = i + 1; j < k + m; j++)
      if (p[i] > p[j]) std::swap(p[i], p[j]);
  uint64_t s = 0;
  for (int i = k; i < k + m; i++) {
    int below = 0;
    for (int j = 0; j < k; j++) below += p[i] > p[j];
    s += Binomial[i - k + 1][p[i] - below - offset];
  }
  return s;
}

// Adds the index of every group after the leading one(s), starting at list position k.
static uint64_t encode_groups(int* p, const TBSubtable* sub, int n, int k, uint64_t idx) {
  while (k < n) {
    const int m = sub->groupSize[k];
    idx += group_index(p, k, m, 0) * sub->factor[k];
    k += m;
  }
  return idx;
}

uint64_t encode_piece(int* p, const TBSubtable* sub, const TBEntryHeader* e) {
  const int n = e->numPieces;
  const bool kk = static_cast<const TBPieceEntry*>(e)->kkEncoding;

  // Bring the first piece into the quadrant a1-d4 ...
  if (p[0] & 4)
    for (int i = 0; i < n; i++) p[i] ^= 7;
  if (p[0] & 32)
    for (int i = 0; i < n; i++) p[i] ^= 56;
  // ... and the first off-diagonal piece of the leading group below the a1-h8 diagonal.
  for (int i = 0; i < n; i++) {
    if (file_of(p[i]) == rank_of(p[i])) continue;
    if (rank_of(p[i]) > file_of(p[i]) && i < (kk ? 2 : 3))
      for (int j = 0; j < n; j++) p[j] = FlipDiag[p[j]];
    break;
  }

  uint64_t idx;
  int k;
  if (kk) {
    idx = uint64_t(int64_t(KKIdx[Triangle[p[0]]][p[1]]));
    k = 2;
  } else {
    const int s1 = p[1] > p[0];
    const int s2 = (p[2] > p[0]) + (p[2] > p[1]);
    const auto offDiag = [](int s) { return file_of(s) != rank_of(s); };
    if (offDiag(p[0]))
      idx = Triangle[p[0]] * 3906 + (p[1] - s1) * 62 + (p[2] - s2);
    else if (offDiag(p[1]))
      idx = 23436 + Diag[p[0]] * 1736 + Lower[p[1]] * 62 + (p[2] - s2);
    else if (offDiag(p[2]))
      idx = 30380 + Diag[p[0]] * 196 + (Diag[p[1]] - s1) * 28 + Lower[p[2]];
    else
      idx = 31164 + Diag[p[0]] * 42 + (Diag[p[1]] - s1) * 6 + (Diag[p[2]] - s2);
    k = 3;
  }
  return encode_groups(p, sub, n, k, idx * sub->factor[0]);
}

// The leading pawns, then the other colour's pawns, then the pieces; row 0 file, row 1 rank encoding.
static uint64_t encode_pawn(int* p, const TBSubtable* sub, const TBEntryHeader* e, int row) {
  const int n = e->numPieces;
  const auto* pe = static_cast<const TBPawnEntry*>(e);
  const auto& twist = PawnTwist[row];

  if (p[0] & 4)
    for (int i = 0; i < n; i++) p[i] ^= 7;

  // The other leading pawns, highest twist first.
  const int lead = pe->pawnCount[0];
  for (int i = 1; i < lead; i++)
    for (int j = i + 1; j < lead; j++)
      if (twist[p[i]] < twist[p[j]]) std::swap(p[i], p[j]);

  uint64_t idx = PawnIdx[row][lead - 1][Flap[row][p[0]]];
  for (int i = 1; i < lead; i++) idx += Binomial[lead - i][twist[p[i]]];
  idx *= sub->factor[0];

  int k = lead;
  if (const int m = pe->pawnCount[1]) {
    idx += group_index(p, k, m, 8) * sub->factor[k];
    k += m;
  }
  return encode_groups(p, sub, n, k, idx);
}

uint64_t encode_pawn_f(int* p, const TBSubtable* sub, const TBEntryHeader* e) { return encode_pawn(p, sub, e, 0); }
uint64_t encode_pawn_r(int* p, const TBSubtable* sub, const TBEntryHeader* e) { return encode_pawn(p, sub, e, 1); }
