// The network's integers: the kernels against each other and against the formulas on the file's parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "nnue/nnue.h"
#include "nnue/nnue_accumulator.h"
#include "nnue/nnue_network.h"
#include "nnue_support.h"
#include "support.h"

namespace {

// Restores the kernel choice after a test changes it.
struct KernelGuard {
  NnueKernel saved = nnue_kernel();
  ~KernelGuard() { nnue_set_kernel(saved); }
};

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "3Qb1k1/1r2ppb1/pN1n2q1/Pp1Pp1Pr/4P2p/4BP2/4B1R1/1R5K b - - 11 40",
    "1q6/8/8/3k4/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1",
    "7k/8/8/8/8/8/8/K7 b - - 0 1",
};

// Every kernel and the from-scratch reference agree with the formulas applied to the file's parameters.
TEST(NnueInference, KernelsMatchTheFormulasOnTheFileParameters) {
  KernelGuard guard;
  for (int n = 0; n < TEST_NET_NB; n++) {
    const NetParams& params = test_net(TestNet(n));
    load_params(params);
    std::set<int> values;
    for (const char* fen : Positions) {
      SCOPED_TRACE(std::string(test_net_name(TestNet(n))) + ": " + fen);
      PositionPtr pos = make_position(fen);
      const int expected = reference_value(params, pos.get());
      EXPECT_EQ(nnue_evaluate_scalar(pos.get()), expected);
      for (int k = 0; k < NNUE_KERNEL_NB; k++) {
        nnue_set_kernel(NnueKernel(k));
        pos->state->accumulatorComputed = false;
        EXPECT_EQ(nnue_evaluate(pos.get()), expected) << nnue_kernel_name(NnueKernel(k));
      }
      values.insert(expected);
    }
    // The extreme network saturates every hidden value; the moderate ones must tell positions apart.
    if (n != NET_EXTREME) {
      EXPECT_GT(values.size(), 3u) << "a network that hardly depends on the position checks little";
    }
  }
}

// The network layers of both kernels on accumulators no position produces: every value from far
// below 0 to far above 127, mostly zero inputs, and all inputs at the maximum.
TEST(NnueInference, KernelsAgreeOnArbitraryAccumulators) {
  std::mt19937 rng(5);
  for (int n = 0; n < TEST_NET_NB; n++) {
    load_params(test_net(TestNet(n)));
    for (int trial = 0; trial < 300; trial++) {
      alignas(64) int16_t acc[2][256];
      const int kind = trial % 3;
      for (auto& half : acc)
        for (int16_t& v : half) {
          if (kind == 0) v = int16_t(rng());
          if (kind == 1) v = int16_t(rng() % 8 == 0 ? int(rng() % 300) - 100 : 0);
          if (kind == 2) v = int16_t(127 + rng() % 2);
        }
      for (Color us : {WHITE, BLACK})
        ASSERT_EQ(network_output_avx2(acc, us), network_output_scalar(acc, us))
            << test_net_name(TestNet(n)) << " trial " << trial << " side " << us;
    }
  }
}

// With only the kings on the board no feature is active: both halves are the biases.
TEST(NnueInference, TwoKingsGiveTheBiases) {
  KernelGuard guard;
  const NetParams& params = test_net(NET_MODERATE_A);
  load_params(params);
  for (const char* fen : {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", "k7/8/8/8/8/8/8/7K b - - 0 1"}) {
    for (int k = 0; k < NNUE_KERNEL_NB; k++) {
      SCOPED_TRACE(std::string(fen) + " " + nnue_kernel_name(NnueKernel(k)));
      nnue_set_kernel(NnueKernel(k));
      PositionPtr pos = make_position(fen);
      EXPECT_EQ(nnue_evaluate(pos.get()), reference_value(params, pos.get()));
      for (Color c : {WHITE, BLACK})
        EXPECT_EQ(std::memcmp(pos->state->accumulator[c], params.ftBiases.data(), 512), 0) << "perspective " << c;
    }
  }
}

// The output is divided by 16 truncating toward zero, in every kernel; built from the output bias alone
// and from a weight times a hidden value of 1 (a second-layer bias of 64, shifted by 6).
TEST(NnueInference, OutputDivisionTruncatesTowardZero) {
  KernelGuard guard;
  struct Case {
    int32_t outputBias;
    int8_t weight;
    Value expected;
  };
  const Case cases[] = {{-15, 0, 0},  {-16, 0, -1}, {-17, 0, -1}, {-31, 0, -1}, {-32, 0, -2}, {15, 0, 0},
                        {16, 0, 1},   {31, 0, 1},   {0, -15, 0},  {0, -16, -1}, {0, 15, 0},   {-1, -15, -1},
                        {0, -128, -8}, {0, 127, 7}};
  PositionPtr pos = make_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  for (const Case& c : cases) {
    NetParams params = zero_net_params();
    params.biases2[0] = 64;
    params.outputBias = c.outputBias;
    params.outputWeights[0] = c.weight;
    load_params(params);
    SCOPED_TRACE(testing::Message() << "bias " << c.outputBias << " weight " << int(c.weight));
    EXPECT_EQ(nnue_evaluate_scalar(pos.get()), c.expected);
    for (int k = 0; k < NNUE_KERNEL_NB; k++) {
      nnue_set_kernel(NnueKernel(k));
      pos->state->accumulatorComputed = false;
      EXPECT_EQ(nnue_evaluate(pos.get()), c.expected) << nnue_kernel_name(NnueKernel(k));
    }
  }
}

}  // namespace
