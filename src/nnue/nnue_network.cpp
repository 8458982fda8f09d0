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
void layer_scalar(const uint8_t* in, const int32_t* biases, const int8_t (*weights)[Outputs][INPUT_BLOCK],
                  uint8_t* out) {
  for (int i = 0; i < Outputs; i++) {
    int32_t sum = biases[i];
    for (int j = 0; j < Inputs; j++) sum += weights[j / INPUT_BLOCK][i][j % INPUT_BLOCK] * in[j];
    out[i] = uint8_t(clamp_activation(sum));
  }
}

// Adds the products of one block of four inputs (broadcast to every 32-bit lane) and the block's weights
// to the sums of the 32 outputs, eight per register. Pairs of 8-bit products are summed in 16 bits (at
// most 2 x 127 x 128, never saturating), then the two pairs in 32 bits.
inline void add_block(__m256i inputs, const int8_t (*blockWeights)[INPUT_BLOCK], __m256i* sums) {
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i* w = reinterpret_cast<const __m256i*>(blockWeights);
  for (int r = 0; r < 4; r++)
    sums[r] = _mm256_add_epi32(
        sums[r], _mm256_madd_epi16(_mm256_maddubs_epi16(inputs, _mm256_load_si256(w + r)), ones));
}

inline __m256i broadcast_block(const uint8_t* in, int block) {
  int32_t v;
  __builtin_memcpy(&v, in + INPUT_BLOCK * block, sizeof(v));
  return _mm256_set1_epi32(v);
}

// The 32 sums saturated to 16 bits, shifted, saturated to 8 bits and cleared below 0: the clamp of the
// formula. The two packs leave the blocks of four outputs in the order 0, 2, 4, 6, 1, 3, 5, 7.
inline __m256i activate(const __m256i* sums) {
  const __m256i lo = _mm256_srai_epi16(_mm256_packs_epi32(sums[0], sums[1]), LAYER_SHIFT);
  const __m256i hi = _mm256_srai_epi16(_mm256_packs_epi32(sums[2], sums[3]), LAYER_SHIFT);
  const __m256i bytes = _mm256_max_epi8(_mm256_packs_epi16(lo, hi), _mm256_setzero_si256());
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

inline void load_biases(const int32_t* biases, __m256i* sums) {
  for (int r = 0; r < 4; r++) sums[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(biases) + r);
}

// Bits of the blocks of four bytes that hold a non-zero byte.
inline uint32_t nonzero_blocks(__m256i bytes) {
  const __m256i zero = _mm256_cmpeq_epi32(bytes, _mm256_setzero_si256());
  return ~uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(zero))) & 0xFF;
}

// The positions of the set bits of every 8-bit mask, [mask][i].
struct BitPositions {
  alignas(16) uint16_t of[256][8];
  constexpr BitPositions() : of() {
    for (int mask = 0; mask < 256; mask++)
      for (int b = 0, n = 0; b < 8; b++)
        if (mask >> b & 1) of[mask][n++] = uint16_t(b);
  }
};
constexpr BitPositions SetBits;

// Appends base + the positions of the mask's set bits to list; writes eight entries whatever the count.
inline int append_blocks(uint32_t mask, int base, uint16_t* list, int n) {
  const __m128i positions = _mm_load_si128(reinterpret_cast<const __m128i*>(SetBits.of[mask]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(list + n), _mm_add_epi16(positions, _mm_set1_epi16(int16_t(base))));
  return n + __builtin_popcount(mask);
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
  // 128-bit lanes, which the permutation undoes. Most blocks of four inputs are all zero and skipped.
  alignas(32) uint8_t input[L1_INPUTS];
  uint16_t blocks[L1_INPUTS / INPUT_BLOCK + 8];
  int n = 0;
  for (int half = 0; half < 2; half++) {
    const __m256i* acc = reinterpret_cast<const __m256i*>(accumulator[half == 0 ? us : us ^ 1]);
    for (int i = 0; i < FT_OUTPUTS / 32; i++) {
      __m256i bytes = _mm256_packs_epi16(_mm256_load_si256(acc + 2 * i), _mm256_load_si256(acc + 2 * i + 1));
      bytes = _mm256_max_epi8(_mm256_permute4x64_epi64(bytes, 0xD8), _mm256_setzero_si256());
      const int base = half * FT_OUTPUTS + 32 * i;
      _mm256_store_si256(reinterpret_cast<__m256i*>(input + base), bytes);
      n = append_blocks(nonzero_blocks(bytes), base / INPUT_BLOCK, blocks, n);
    }
  }

  __m256i sums[4];
  load_biases(hidden1_biases, sums);
  for (int t = 0; t < n; t++) add_block(broadcast_block(input, blocks[t]), hidden1_weights[blocks[t]], sums);
  alignas(32) uint8_t h1[L1_OUTPUTS];
  _mm256_store_si256(reinterpret_cast<__m256i*>(h1), activate(sums));

  load_biases(hidden2_biases, sums);
  for (int b = 0; b < L1_OUTPUTS / INPUT_BLOCK; b++) add_block(broadcast_block(h1, b), hidden2_weights[b], sums);
  const __m256i h2 = activate(sums);

  // Output: pairs of products in 16 bits, then 32-bit sums, then the horizontal sum.
  const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(output_weights));
  const __m256i s8 = _mm256_madd_epi16(_mm256_maddubs_epi16(h2, w), _mm256_set1_epi16(1));
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(s8), _mm256_extracti128_si256(s8, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return output_biases + _mm_cvtsi128_si32(s);
}
