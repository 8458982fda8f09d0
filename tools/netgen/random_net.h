// Network files with chosen or random parameters, for tests and for development builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// All parameters of a network in file order.
struct NetParams {
  std::vector<int16_t> ftBiases;   // [output]
  std::vector<int16_t> ftWeights;  // [feature * 256 + output]
  std::vector<int32_t> biases1;    // [output]
  std::vector<int8_t> weights1;    // [output * 512 + input]
  std::vector<int32_t> biases2;    // [output]
  std::vector<int8_t> weights2;    // [output * 32 + input]
  int32_t outputBias = 0;
  std::vector<int8_t> outputWeights;  // [input]
};

// Every parameter 0.
NetParams zero_net_params();

// Inclusive bounds of the uniformly drawn values of each kind of parameter.
struct RandomNetRanges {
  int ftBiasMin, ftBiasMax, ftWeightMin, ftWeightMax;
  int bias1Min, bias1Max, weight1Min, weight1Max;
  int bias2Min, bias2Max, weight2Min, weight2Max;
  int outputBiasMin, outputBiasMax, outputWeightMin, outputWeightMax;
};

// Small values: transformer outputs spread around the clamp range, few saturated hidden sums.
extern const RandomNetRanges ModerateRanges;
// Whole integer ranges: transformer sums wrap, hidden sums saturate, weights reach -128 and 127.
extern const RandomNetRanges ExtremeRanges;

NetParams random_net_params(uint64_t seed, const RandomNetRanges& ranges);

// The bytes of a valid network file holding the parameters.
std::vector<uint8_t> net_file_bytes(const NetParams& params);

bool write_net_file(const std::string& path, const std::vector<uint8_t>& bytes);
