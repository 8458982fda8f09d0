// The network's evaluation of a position, incremental with the chosen kernel or from scratch.
#include <algorithm>

#include "nnue/nnue.h"
#include "nnue/nnue_accumulator.h"
#include "nnue/nnue_features.h"
#include "nnue/nnue_network.h"

namespace {

constexpr int OUTPUT_SCALE = 16;

// AVX2 is the build's baseline; the scalar kernel exists for checking and measuring.
NnueKernel activeKernel = NNUE_KERNEL_AVX2;

const char* const KernelNames[NNUE_KERNEL_NB] = {"scalar", "avx2"};

}  // namespace

NnueKernel nnue_kernel() { return activeKernel; }
void nnue_set_kernel(NnueKernel k) { activeKernel = k; }
const char* nnue_kernel_name(NnueKernel k) { return KernelNames[k]; }

Value nnue_evaluate(Position* pos) {
  const NnueKernel k = activeKernel;
  accumulator_update(pos, k);
  const int16_t(*acc)[256] = pos->state->accumulator;
  const int32_t out = k == NNUE_KERNEL_SCALAR ? network_output_scalar(acc, stm(pos)) : network_output_avx2(acc, stm(pos));
  return out / OUTPUT_SCALE;
}

Value nnue_evaluate_scalar(const Position* pos) {
  // Transformer: biases plus the rows of every active feature, wrapping in 16 bits.
  alignas(64) int16_t acc[2][FT_OUTPUTS];
  for (Color c : {WHITE, BLACK}) {
    for (int k = 0; k < FT_OUTPUTS; k++) acc[c][k] = ft_biases[k];
    for (Bitboard b = pieces(pos) & ~pieces_p(pos, KING); b; b &= b - 1) {
      const Square s = __builtin_ctzll(b);
      const int f = feature_index(c, king_square(pos, c), piece_on(pos, s), s);
      for (int k = 0; k < FT_OUTPUTS; k++) acc[c][k] = int16_t(acc[c][k] + ft_weights[f][k]);
    }
  }
  return network_output_scalar(acc, stm(pos)) / OUTPUT_SCALE;
}
