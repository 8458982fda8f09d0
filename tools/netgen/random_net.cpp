/*
 * Builds network parameters, either all zero or drawn from a seed, and turns them into the bytes
 * of a network file. The zero set fixes the length of each vector, and the random set overwrites
 * it in place. The vectors are then written back to back without counts, so one of another length
 * would shift all that follows it. One generator serves all draws, so reordering them changes the
 * network a seed gives.
 */
#include "random_net.h"

#include <cstdio>
#include <cstring>

#include "nnue/nnue_file.h"

const RandomNetRanges ModerateRanges = {-16, 48, -20, 20, -2000, 2000, -6, 6, -500, 1500, -16, 16, -2000, 2000, -40, 40};
const RandomNetRanges ExtremeRanges = {-32768,   32767,   -32768, 32767, -(1 << 20), 1 << 20, -128, 127,
                                       -(1 << 20), 1 << 20, -128,   127,   -(1 << 20), 1 << 20, -128, 127};

namespace {

struct SplitMix {
  uint64_t state;
  // The state advances by an odd constant, so it visits all 2^64 values before repeating, and seed
  // 0 works like any other.
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Needs lo <= hi. The span is computed in 64 bits since hi - lo may overflow int: -6 to 6 spans
  // 13, and remainder 12 gives 6.
  int in(int lo, int hi) { return lo + int(next() % uint64_t(int64_t(hi) - lo + 1)); }
};

template <typename T>
void fill(std::vector<T>& v, SplitMix& rng, int lo, int hi) {
  for (T& x : v) x = T(rng.in(lo, hi));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
// Low byte first: -2 becomes FE FF.
void put16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(uint16_t(v)));
  out.push_back(uint8_t(uint16_t(v) >> 8));
}

}  // namespace

NetParams zero_net_params() {
  NetParams p;
  p.ftBiases.assign(FT_OUTPUTS, 0);
  p.ftWeights.assign(size_t(FT_INPUTS) * FT_OUTPUTS, 0);
  p.biases1.assign(L1_OUTPUTS, 0);
  p.weights1.assign(L1_OUTPUTS * L1_INPUTS, 0);
  p.biases2.assign(L2_OUTPUTS, 0);
  p.weights2.assign(L2_OUTPUTS * L1_OUTPUTS, 0);
  p.outputWeights.assign(L2_OUTPUTS, 0);
  return p;
}

NetParams random_net_params(uint64_t seed, const RandomNetRanges& r) {
  NetParams p = zero_net_params();
  SplitMix rng{seed};
  fill(p.ftBiases, rng, r.ftBiasMin, r.ftBiasMax);
  fill(p.ftWeights, rng, r.ftWeightMin, r.ftWeightMax);
  fill(p.biases1, rng, r.bias1Min, r.bias1Max);
  fill(p.weights1, rng, r.weight1Min, r.weight1Max);
  fill(p.biases2, rng, r.bias2Min, r.bias2Max);
  fill(p.weights2, rng, r.weight2Min, r.weight2Max);
  p.outputBias = rng.in(r.outputBiasMin, r.outputBiasMax);
  fill(p.outputWeights, rng, r.outputWeightMin, r.outputWeightMax);
  return p;
}

std::vector<uint8_t> net_file_bytes(const NetParams& p) {
  std::vector<uint8_t> out;
  out.reserve(NET_FILE_SIZE);
  put32(out, NET_VERSION);
  put32(out, NET_HASH);
  put32(out, NET_DESCRIPTION_LENGTH);
  // Zeroed because the whole array is written, including what lies past the text.
  char description[NET_DESCRIPTION_LENGTH] = {};
  std::snprintf(description, sizeof description, "Velmar development network with generated parameters");
  out.insert(out.end(), description, description + NET_DESCRIPTION_LENGTH);
  put32(out, NET_FT_HASH);
  for (int16_t v : p.ftBiases) put16(out, v);
  for (int16_t v : p.ftWeights) put16(out, v);
  put32(out, NET_LAYERS_HASH);
  for (int32_t v : p.biases1) put32(out, uint32_t(v));
  for (int8_t v : p.weights1) out.push_back(uint8_t(v));
  for (int32_t v : p.biases2) put32(out, uint32_t(v));
  for (int8_t v : p.weights2) out.push_back(uint8_t(v));
  put32(out, uint32_t(p.outputBias));
  for (int8_t v : p.outputWeights) out.push_back(uint8_t(v));
  return out;
}

bool write_net_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write; it also reports errors in
  // flushing buffered bytes.
  return std::fclose(f) == 0 && ok;
}
