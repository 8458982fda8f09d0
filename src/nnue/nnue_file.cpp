// Checking a network file and copying its parameters into the evaluator's arrays.
#include "nnue/nnue_file.h"

#include "nnue/nnue.h"

// A load runs verify_net on the raw bytes, then init_weights walks them once in file order,
// overwriting these shared arrays in place. The 64-byte alignment matters because the AVX2 kernels
// read them with aligned loads.
alignas(64) int16_t ft_biases[FT_OUTPUTS];
alignas(64) int16_t ft_weights[FT_INPUTS][FT_OUTPUTS];
alignas(64) int32_t hidden1_biases[L1_OUTPUTS];
alignas(64) int8_t hidden1_weights[L1_INPUTS / INPUT_BLOCK][L1_OUTPUTS][INPUT_BLOCK];
alignas(64) int32_t hidden2_biases[L2_OUTPUTS];
alignas(64) int8_t hidden2_weights[L1_OUTPUTS / INPUT_BLOCK][L2_OUTPUTS][INPUT_BLOCK];
int32_t output_biases;
alignas(64) int8_t output_weights[L2_OUTPUTS];
uint32_t networkGeneration = 0;

bool verify_net(const uint8_t* data, size_t size) {
  // The null and size tests come first, so the short-circuit keeps every header read inside the
  // buffer.
  return data && size == NET_FILE_SIZE && read_le32(data + NET_OFFSET_VERSION) == NET_VERSION &&
         read_le32(data + NET_OFFSET_HASH) == NET_HASH &&
         read_le32(data + NET_OFFSET_DESCRIPTION_LENGTH) == NET_DESCRIPTION_LENGTH &&
         read_le32(data + NET_OFFSET_FT_HASH) == NET_FT_HASH &&
         read_le32(data + NET_OFFSET_LAYERS_HASH) == NET_LAYERS_HASH;
}

namespace {

// A dense layer: file rows are outputs, columns inputs; memory is [input block][output][input in block].
template <int Inputs, int Outputs>
const uint8_t* read_layer(const uint8_t* p, int32_t* biases, int8_t (*weights)[Outputs][INPUT_BLOCK]) {
  for (int i = 0; i < Outputs; i++, p += 4) biases[i] = int32_t(read_le32(p));
  // Weights arrive output by output: with 512 inputs, output 2's weight for input 5 is byte 2 *
  // 512 + 5 = 1029 and lands in weights[1][2][1].
  for (int i = 0; i < Outputs; i++)
    for (int j = 0; j < Inputs; j++) weights[j / INPUT_BLOCK][i][j % INPUT_BLOCK] = int8_t(*p++);
  return p;
}

}  // namespace

// Does no bounds checks of its own, so data must have passed verify_net.
void init_weights(const uint8_t* data) {
  const uint8_t* p = data + NET_OFFSET_FT_BIASES;
  for (int k = 0; k < FT_OUTPUTS; k++, p += 2) ft_biases[k] = read_le16(p);
  for (int f = 0; f < FT_INPUTS; f++)
    for (int k = 0; k < FT_OUTPUTS; k++, p += 2) ft_weights[f][k] = read_le16(p);
  p += 4;  // network-layers hash
  p = read_layer<L1_INPUTS, L1_OUTPUTS>(p, hidden1_biases, hidden1_weights);
  p = read_layer<L1_OUTPUTS, L2_OUTPUTS>(p, hidden2_biases, hidden2_weights);
  output_biases = int32_t(read_le32(p));
  p += 4;
  for (int i = 0; i < L2_OUTPUTS; i++) output_weights[i] = int8_t(*p++);
  // A refresh cache holding another generation resets its entries to the new biases before its
  // next use.
  networkGeneration++;
}
