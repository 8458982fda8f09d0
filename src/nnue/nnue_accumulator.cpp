// Refreshing and incrementally updating the accumulator. All sums wrap in 16 bits, so the order in
// which rows are added and subtracted never changes the result, and an update from a state a few plies
// back gives the same integers as one from the previous state.
#include "nnue/nnue_accumulator.h"

#include <immintrin.h>

#include <cstring>

#include "nnue/nnue_features.h"
#include "nnue/nnue_refresh_cache.h"

namespace {

constexpr int REGISTERS = FT_OUTPUTS / 16;     // 256-bit registers of sixteen 16-bit lanes per perspective
constexpr int PASS_REGISTERS = REGISTERS / 2;  // half a perspective per pass: no register spills
constexpr int ROW_BYTES = FT_OUTPUTS * 2;
constexpr int CACHE_LINE = 64;

// An accumulator is brought up to date from one at most this many plies back; further back, the
// recorded changes would cost about as much as a refresh.
constexpr int MAX_UPDATE_PLIES = 8;

// Rows to subtract from and add to a starting accumulator: at most three pieces change per ply, a
// refresh adds one row per piece and a refresh-cache entry may differ from the board in every piece.
struct RowChanges {
  int removed[MAX_ACTIVE_FEATURES];
  int added[MAX_ACTIVE_FEATURES];
  int removedCount = 0, addedCount = 0;
};
static_assert(3 * MAX_UPDATE_PLIES <= MAX_ACTIVE_FEATURES);

// out = start - the removed rows + the added rows, wrapping in 16 bits.
void sum_rows_scalar(const int16_t* start, const RowChanges& ch, int16_t* out) {
  int16_t acc[FT_OUTPUTS];
  std::memcpy(acc, start, sizeof(acc));
  for (int r = 0; r < ch.removedCount; r++)
    for (int k = 0; k < FT_OUTPUTS; k++) acc[k] = int16_t(acc[k] - ft_weights[ch.removed[r]][k]);
  for (int a = 0; a < ch.addedCount; a++)
    for (int k = 0; k < FT_OUTPUTS; k++) acc[k] = int16_t(acc[k] + ft_weights[ch.added[a]][k]);
  std::memcpy(out, acc, sizeof(acc));
}

// The rows are scattered over 21 MB: all are requested before the first is summed.
void prefetch_rows(const int* rows, int n) {
  for (int r = 0; r < n; r++) {
    const char* row = reinterpret_cast<const char*>(ft_weights[rows[r]]);
    for (int line = 0; line < ROW_BYTES; line += CACHE_LINE) _mm_prefetch(row + line, _MM_HINT_T0);
  }
}

void sum_rows_avx2(const int16_t* start, const RowChanges& ch, int16_t* out) {
  prefetch_rows(ch.removed, ch.removedCount);
  prefetch_rows(ch.added, ch.addedCount);
  for (int pass = 0; pass < REGISTERS; pass += PASS_REGISTERS) {
    __m256i acc[PASS_REGISTERS];
    for (int i = 0; i < PASS_REGISTERS; i++)
      acc[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(start) + pass + i);
    for (int r = 0; r < ch.removedCount; r++) {
      const __m256i* row = reinterpret_cast<const __m256i*>(ft_weights[ch.removed[r]]) + pass;
      for (int i = 0; i < PASS_REGISTERS; i++) acc[i] = _mm256_sub_epi16(acc[i], _mm256_load_si256(row + i));
    }
    for (int a = 0; a < ch.addedCount; a++) {
      const __m256i* row = reinterpret_cast<const __m256i*>(ft_weights[ch.added[a]]) + pass;
      for (int i = 0; i < PASS_REGISTERS; i++) acc[i] = _mm256_add_epi16(acc[i], _mm256_load_si256(row + i));
    }
    for (int i = 0; i < PASS_REGISTERS; i++) _mm256_store_si256(reinterpret_cast<__m256i*>(out) + pass + i, acc[i]);
  }
}

void sum_rows(const int16_t* start, const RowChanges& ch, int16_t* out, NnueKernel k) {
  if (k == NNUE_KERNEL_SCALAR)
    sum_rows_scalar(start, ch, out);
  else
    sum_rows_avx2(start, ch, out);
}

// The nearest earlier state whose accumulator the recorded changes lead from to the current one for
// this perspective, or null: a set-up position (count -1) has no predecessor, and a move of the
// perspective's own king changes all its features. A null move records no change (count 0).
const PlyState* update_source(const Position* pos, Color perspective) {
  const PlyState* st = pos->state;
  for (int back = 0; back < MAX_UPDATE_PLIES; back++, st--) {
    const ChangedPieces& cp = st->changedPieces;
    if (cp.count < 0 || st == pos->stateStack) return nullptr;
    if (cp.count > 0 && cp.piece[0] == make_piece(perspective, KING)) return nullptr;
    if ((st - 1)->accumulatorComputed) return st - 1;
  }
  return nullptr;
}

// The feature changes of one perspective recorded by the moves after `source`; kings are no features.
void row_changes(const Position* pos, const PlyState* source, Color perspective, RowChanges* changes) {
  RowChanges& ch = *changes;
  const Square ksq = king_square(pos, perspective);
  for (const PlyState* st = source + 1; st <= pos->state; st++) {
    const ChangedPieces& cp = st->changedPieces;
    for (int i = 0; i < cp.count; i++) {
      const Piece pc = cp.piece[i];
      if (type_of(pc) == KING) continue;
      if (cp.from[i] != SQ_NONE) ch.removed[ch.removedCount++] = feature_index(perspective, ksq, pc, cp.from[i]);
      if (cp.to[i] != SQ_NONE) ch.added[ch.addedCount++] = feature_index(perspective, ksq, pc, cp.to[i]);
    }
  }
}

// Entries of a new cache or of an older network: the biases, holding no piece.
void refresh_cache_reset(RefreshCache* cache) {
  for (auto& perspective : cache->entries)
    for (RefreshEntry& e : perspective) {
      std::memcpy(e.accumulator, ft_biases, sizeof(e.accumulator));
      std::memset(e.pieces, 0, sizeof(e.pieces));
    }
  cache->generation = networkGeneration;
}

// The perspective's accumulator from the cache entry of its king square, corrected for the pieces
// that differ between the entry and the board; the entry then holds the board's pieces.
void refresh_from_cache(const Position* pos, Color perspective, RefreshCache* cache, int16_t* out, NnueKernel k) {
  if (cache->generation != networkGeneration) refresh_cache_reset(cache);
  const Square ksq = king_square(pos, perspective);
  RefreshEntry& e = cache->entries[perspective][ksq];
  RowChanges ch;
  for (Color c : {WHITE, BLACK})
    for (PieceType pt = PAWN; pt < KING; pt++) {
      const Bitboard now = pos->piecesByColor[c] & pos->piecesByType[pt];
      const Piece pc = make_piece(c, pt);
      for (Bitboard b = e.pieces[c][pt] & ~now; b; b &= b - 1)
        ch.removed[ch.removedCount++] = feature_index(perspective, ksq, pc, __builtin_ctzll(b));
      for (Bitboard b = now & ~e.pieces[c][pt]; b; b &= b - 1)
        ch.added[ch.addedCount++] = feature_index(perspective, ksq, pc, __builtin_ctzll(b));
      e.pieces[c][pt] = now;
    }
  sum_rows(e.accumulator, ch, e.accumulator, k);
  std::memcpy(out, e.accumulator, sizeof(e.accumulator));
}

}  // namespace

int active_features(const Position* pos, Color perspective, int* features) {
  const Square ksq = king_square(pos, perspective);
  int n = 0;
  for (Bitboard b = pieces(pos) & ~pieces_p(pos, KING); b; b &= b - 1) {
    const Square s = __builtin_ctzll(b);
    features[n++] = feature_index(perspective, ksq, piece_on(pos, s), s);
  }
  return n;
}

void accumulator_refresh(const Position* pos, Color perspective, int16_t* out, NnueKernel k) {
  RowChanges ch;
  ch.addedCount = active_features(pos, perspective, ch.added);
  sum_rows(ft_biases, ch, out, k);
}

void accumulator_update(Position* pos, NnueKernel k) {
  PlyState* st = pos->state;
  if (st->accumulatorComputed) return;
  for (Color c : {WHITE, BLACK}) {
    const PlyState* source = update_source(pos, c);
    if (!source) {
      if (pos->refreshCache)
        refresh_from_cache(pos, c, pos->refreshCache, st->accumulator[c], k);
      else
        accumulator_refresh(pos, c, st->accumulator[c], k);
      continue;
    }
    RowChanges ch;
    row_changes(pos, source, c, &ch);
    sum_rows(source->accumulator[c], ch, st->accumulator[c], k);
  }
  st->accumulatorComputed = true;
}
