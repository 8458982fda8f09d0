// The network file layout and the in-memory parameters it is copied into.
#pragma once

#include <cstddef>
#include <cstdint>

// Architecture: 41024 HalfKP features -> 2 x 256 -> 32 -> 32 -> 1.
constexpr int FT_INPUTS = 41024;
constexpr int FT_OUTPUTS = 256;
constexpr int L1_INPUTS = 2 * FT_OUTPUTS;
constexpr int L1_OUTPUTS = 32;
constexpr int L2_OUTPUTS = 32;

// Header values of a valid file.
constexpr uint32_t NET_VERSION = 0x7AF32F16;
constexpr uint32_t NET_HASH = 0x3E5AA6EE;
constexpr uint32_t NET_DESCRIPTION_LENGTH = 177;
constexpr uint32_t NET_FT_HASH = 0x5D69D7B8;
constexpr uint32_t NET_LAYERS_HASH = 0x63337156;

// Byte offsets of the sections; all integers little-endian.
constexpr size_t NET_OFFSET_VERSION = 0;
constexpr size_t NET_OFFSET_HASH = 4;
constexpr size_t NET_OFFSET_DESCRIPTION_LENGTH = 8;
constexpr size_t NET_OFFSET_DESCRIPTION = 12;
constexpr size_t NET_OFFSET_FT_HASH = NET_OFFSET_DESCRIPTION + NET_DESCRIPTION_LENGTH;
constexpr size_t NET_OFFSET_FT_BIASES = NET_OFFSET_FT_HASH + 4;
constexpr size_t NET_OFFSET_FT_WEIGHTS = NET_OFFSET_FT_BIASES + 2 * FT_OUTPUTS;
constexpr size_t NET_OFFSET_LAYERS_HASH = NET_OFFSET_FT_WEIGHTS + 2 * size_t(FT_INPUTS) * FT_OUTPUTS;
constexpr size_t NET_OFFSET_L1_BIASES = NET_OFFSET_LAYERS_HASH + 4;
constexpr size_t NET_OFFSET_L1_WEIGHTS = NET_OFFSET_L1_BIASES + 4 * L1_OUTPUTS;
constexpr size_t NET_OFFSET_L2_BIASES = NET_OFFSET_L1_WEIGHTS + L1_OUTPUTS * L1_INPUTS;
constexpr size_t NET_OFFSET_L2_WEIGHTS = NET_OFFSET_L2_BIASES + 4 * L2_OUTPUTS;
constexpr size_t NET_OFFSET_OUTPUT_BIAS = NET_OFFSET_L2_WEIGHTS + L2_OUTPUTS * L1_OUTPUTS;
constexpr size_t NET_OFFSET_OUTPUT_WEIGHTS = NET_OFFSET_OUTPUT_BIAS + 4;
constexpr size_t NET_FILE_SIZE = NET_OFFSET_OUTPUT_WEIGHTS + L2_OUTPUTS;
static_assert(NET_OFFSET_LAYERS_HASH == 21004993 && NET_OFFSET_L2_WEIGHTS == 21021637);
static_assert(NET_FILE_SIZE == 21022697);

// The hidden layers take their inputs in blocks of four: the vector kernel multiplies four inputs by
// the four matching weights of every output at once.
constexpr int INPUT_BLOCK = 4;

// The parameters, filled only by init_weights. A hidden layer's weights are stored by block of four
// inputs: for each block, each output's four weights. Biases keep the file order.
alignas(64) extern int16_t ft_biases[FT_OUTPUTS];
alignas(64) extern int16_t ft_weights[FT_INPUTS][FT_OUTPUTS];  // [feature][output]
alignas(64) extern int32_t hidden1_biases[L1_OUTPUTS];
alignas(64) extern int8_t hidden1_weights[L1_INPUTS / INPUT_BLOCK][L1_OUTPUTS][INPUT_BLOCK];  // [block][output][input]
alignas(64) extern int32_t hidden2_biases[L2_OUTPUTS];
alignas(64) extern int8_t hidden2_weights[L1_OUTPUTS / INPUT_BLOCK][L2_OUTPUTS][INPUT_BLOCK];  // [block][output][input]
extern int32_t output_biases;
alignas(64) extern int8_t output_weights[L2_OUTPUTS];

// Counts the networks init_weights has loaded (0: none yet): accumulators kept outside the states,
// such as the refresh caches, record it and are recomputed after a load.
extern uint32_t networkGeneration;

inline uint32_t read_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int16_t read_le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
