// Refreshing and incrementally updating the accumulator. All sums wrap in 16 bits, so the order in
// which rows are added and subtracted never changes the result.
#include "nnue/nnue_accumulator.h"

#include <immintrin.h>

#include <cstring>

#include "nnue/nnue_features.h"

namespace {

constexpr int REGISTERS = FT_OUTPUTS / 16;  // 256-bit registers of sixteen 16-bit lanes per perspective

// Rows to subtract from and add to a starting accumulator.
struct RowChanges {
  int removed[3], added[3];
  int removedCount = 0, addedCount = 0;
};

void apply_scalar(const int16_t* start, const RowChanges& ch, int16_t* out) {
  int16_t acc[FT_OUTPUTS];
  std::memcpy(acc, start, sizeof(acc));
  for (int r = 0; r < ch.removedCount; r++)
    for (int k = 0; k < FT_OUTPUTS; k++) acc[k] = int16_t(acc[k] - ft_weights[ch.removed[r]][k]);
  for (int a = 0; a < ch.addedCount; a++)
    for (int k = 0; k < FT_OUTPUTS; k++) acc[k] = int16_t(acc[k] + ft_weights[ch.added[a]][k]);
  std::memcpy(out, acc, sizeof(acc));
}

// The whole perspective stays in sixteen registers while the rows are applied.
void apply_avx2(const int16_t* start, const RowChanges& ch, int16_t* out) {
  __m256i acc[REGISTERS];
  for (int i = 0; i < REGISTERS; i++) acc[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(start) + i);
  for (int r = 0; r < ch.removedCount; r++) {
    const __m256i* row = reinterpret_cast<const __m256i*>(ft_weights[ch.removed[r]]);
    for (int i = 0; i < REGISTERS; i++) acc[i] = _mm256_sub_epi16(acc[i], _mm256_load_si256(row + i));
  }
  for (int a = 0; a < ch.addedCount; a++) {
    const __m256i* row = reinterpret_cast<const __m256i*>(ft_weights[ch.added[a]]);
    for (int i = 0; i < REGISTERS; i++) acc[i] = _mm256_add_epi16(acc[i], _mm256_load_si256(row + i));
  }
  for (int i = 0; i < REGISTERS; i++) _mm256_store_si256(reinterpret_cast<__m256i*>(out) + i, acc[i]);
}

void refresh_scalar(const int* features, int n, int16_t* out) {
  int16_t acc[FT_OUTPUTS];
  std::memcpy(acc, ft_biases, sizeof(acc));
  for (int f = 0; f < n; f++)
    for (int k = 0; k < FT_OUTPUTS; k++) acc[k] = int16_t(acc[k] + ft_weights[features[f]][k]);
  std::memcpy(out, acc, sizeof(acc));
}

void refresh_avx2(const int* features, int n, int16_t* out) {
  __m256i acc[REGISTERS];
  for (int i = 0; i < REGISTERS; i++) acc[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(ft_biases) + i);
  for (int f = 0; f < n; f++) {
    const __m256i* row = reinterpret_cast<const __m256i*>(ft_weights[features[f]]);
    for (int i = 0; i < REGISTERS; i++) acc[i] = _mm256_add_epi16(acc[i], _mm256_load_si256(row + i));
  }
  for (int i = 0; i < REGISTERS; i++) _mm256_store_si256(reinterpret_cast<__m256i*>(out) + i, acc[i]);
}

// The feature changes of one perspective recorded by the move into st; kings are no features.
RowChanges row_changes(const Position* pos, const ChangedPieces& cp, Color perspective) {
  RowChanges ch;
  const Square ksq = king_square(pos, perspective);
  for (int i = 0; i < cp.count; i++) {
    const Piece pc = cp.piece[i];
    if (type_of(pc) == KING) continue;
    if (cp.from[i] != SQ_NONE) ch.removed[ch.removedCount++] = feature_index(perspective, ksq, pc, cp.from[i]);
    if (cp.to[i] != SQ_NONE) ch.added[ch.addedCount++] = feature_index(perspective, ksq, pc, cp.to[i]);
  }
  return ch;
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
  int features[MAX_ACTIVE_FEATURES];
  const int n = active_features(pos, perspective, features);
  if (k == NNUE_KERNEL_SCALAR)
    refresh_scalar(features, n, out);
  else
    refresh_avx2(features, n, out);
}

void accumulator_update(Position* pos, NnueKernel k) {
  PlyState* st = pos->state;
  if (st->accumulatorComputed) return;

  // The bottom state of a stack has no predecessor to start from.
  const PlyState* prev = st > pos->stateStack ? st - 1 : nullptr;
  if (prev && prev->accumulatorComputed) {
    const ChangedPieces& cp = st->changedPieces;
    for (Color c : {WHITE, BLACK}) {
      // A move of the perspective's own king changes every one of its features.
      if (cp.count > 0 && cp.piece[0] == make_piece(c, KING)) {
        accumulator_refresh(pos, c, st->accumulator[c], k);
        continue;
      }
      const RowChanges ch = row_changes(pos, cp, c);
      if (k == NNUE_KERNEL_SCALAR)
        apply_scalar(prev->accumulator[c], ch, st->accumulator[c]);
      else
        apply_avx2(prev->accumulator[c], ch, st->accumulator[c]);
    }
  } else {
    for (Color c : {WHITE, BLACK}) accumulator_refresh(pos, c, st->accumulator[c], k);
  }
  st->accumulatorComputed = true;
}
