// The hidden layers and the output, as plain loops and as a 256-bit kernel that gives the same integers.
#include "nnue/nnue_network.h"

#include <immintrin.h>

#include <algorithm>

#include "nnue/nnue_file.h"

namespace {

constexpr int LAYER_SHIFT = 6;  // hidden sums are scaled down by 64 before clamping
constexpr int ACTIVATION_MAX = 127;

int clamp_activation(int32_t sum) { return std::clamp(sum >> LAYER_SHIFT, 0, ACTIVATION_MAX); }

template <int Inputs, int Outputs>
void layer_scalar(const uint8_t* in, const int32_t* biases, const int8_t (*weights)[Outputs], uint8_t* out) {
  for (int i = 0; i < Outputs; i++) {
    int32_t sum = biases[hidden_bias_slot(i)];
    for (int j = 0; j < Inputs; j++) sum += weights[j][i] * in[j];
    out[i] = uint8_t(clamp_activation(sum));
  }
}

// Indices of the positive bytes of 32 consecutive inputs, appended to idx.
inline int append_nonzero(__m256i bytes, int base, uint16_t* idx, int n) {
  for (uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi8(bytes, _mm256_setzero_si256()))); mask;
       mask &= mask - 1)
    idx[n++] = uint16_t(base + __builtin_ctz(mask));
  return n;
}

// Sixteen 16-bit sums (lanes: outputs 0-7 | 16-23, or 8-15 | 24-31) widened and added to two of
// the four 32-bit sum registers.
inline void add_widened(__m256i sums16, __m256i* lo, __m256i* hi) {
  *lo = _mm256_add_epi32(*lo, _mm256_srai_epi32(_mm256_unpacklo_epi16(sums16, sums16), 16));
  *hi = _mm256_add_epi32(*hi, _mm256_srai_epi32(_mm256_unpackhi_epi16(sums16, sums16), 16));
}

// One hidden layer over the non-zero inputs only, two at a time: the two 8-bit products of each output
// are summed in 16 bits (at most 2 x 127 x 128, never saturating) and widened into the sums, which hold
// outputs (0-3, 16-19), (4-7, 20-23), (8-11, 24-27) and (12-15, 28-31): the order of the stored biases.
// The 32-bit sums are then saturated to 16 bits, shifted and saturated to 8 bits: the clamp of the formula.
__m256i layer_avx2(const uint8_t* in, const uint16_t* idx, int n, const int32_t* biases, const int8_t (*weights)[32]) {
  const __m256i* b = reinterpret_cast<const __m256i*>(biases);
  __m256i s0 = _mm256_load_si256(b), s1 = _mm256_load_si256(b + 1);
  __m256i s2 = _mm256_load_si256(b + 2), s3 = _mm256_load_si256(b + 3);
  for (int t = 0; t < n; t += 2) {
    const int j = idx[t];
    const int k = t + 1 < n ? idx[t + 1] : j;
    const int xk = t + 1 < n ? in[k] : 0;
    const __m256i x = _mm256_set1_epi16(int16_t(in[j] | xk << 8));
    const __m256i wj = _mm256_load_si256(reinterpret_cast<const __m256i*>(weights[j]));
    const __m256i wk = _mm256_load_si256(reinterpret_cast<const __m256i*>(weights[k]));
    add_widened(_mm256_maddubs_epi16(x, _mm256_unpacklo_epi8(wj, wk)), &s0, &s1);
    add_widened(_mm256_maddubs_epi16(x, _mm256_unpackhi_epi8(wj, wk)), &s2, &s3);
  }
  const __m256i lo = _mm256_srai_epi16(_mm256_packs_epi32(s0, s1), LAYER_SHIFT);
  const __m256i hi = _mm256_srai_epi16(_mm256_packs_epi32(s2, s3), LAYER_SHIFT);
  return _mm256_max_epi8(_mm256_packs_epi16(lo, hi), _mm256_setzero_si256());
}

}  // namespace

int32_t network_output_scalar(const int16_t (*accumulator)[256], Color us) {
  uint8_t input[L1_INPUTS];
  for (int k = 0; k < FT_OUTPUTS; k++) {
    input[k] = uint8_t(std::clamp<int>(accumulator[us][k], 0, ACTIVATION_MAX));
    input[FT_OUTPUTS + k] = uint8_t(std::clamp<int>(accumulator[us ^ 1][k], 0, ACTIVATION_MAX));
  }
  uint8_t h1[L1_OUTPUTS], h2[L2_OUTPUTS];
  layer_scalar<L1_INPUTS, L1_OUTPUTS>(input, hidden1_biases, hidden1_weights, h1);
  layer_scalar<L1_OUTPUTS, L2_OUTPUTS>(h1, hidden2_biases, hidden2_weights, h2);
  int32_t out = output_biases;
  for (int i = 0; i < L2_OUTPUTS; i++) out += output_weights[i] * h2[i];
  return out;
}

int32_t network_output_avx2(const int16_t (*accumulator)[256], Color us) {
  // Inputs: each perspective's values saturated to 8 bits, negatives cleared; packing interleaves the
  // 128-bit lanes, which the permutation undoes.
  alignas(32) uint8_t input[L1_INPUTS];
  uint16_t idx[L1_INPUTS];
  int n = 0;
  for (int half = 0; half < 2; half++) {
    const __m256i* acc = reinterpret_cast<const __m256i*>(accumulator[half == 0 ? us : us ^ 1]);
    for (int i = 0; i < FT_OUTPUTS / 32; i++) {
      __m256i bytes = _mm256_packs_epi16(_mm256_load_si256(acc + 2 * i), _mm256_load_si256(acc + 2 * i + 1));
      bytes = _mm256_max_epi8(_mm256_permute4x64_epi64(bytes, 0xD8), _mm256_setzero_si256());
      const int base = half * FT_OUTPUTS + 32 * i;
      _mm256_store_si256(reinterpret_cast<__m256i*>(input + base), bytes);
      n = append_nonzero(bytes, base, idx, n);
    }
  }

  alignas(32) uint8_t h1[L1_OUTPUTS];
  const __m256i h1v = layer_avx2(input, idx, n, hidden1_biases, hidden1_weights);
  _mm256_store_si256(reinterpret_cast<__m256i*>(h1), h1v);
  const int n2 = append_nonzero(h1v, 0, idx, 0);
  const __m256i h2 = layer_avx2(h1, idx, n2, hidden2_biases, hidden2_weights);

  // Output: pairs of products in 16 bits, then 32-bit sums, then the horizontal sum.
  const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(output_weights));
  const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(h2, w), _mm256_set1_epi16(1));
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return output_biases + _mm_cvtsi128_si32(s);
}
