/*
 * Gives network tests two results to compare: the evaluator's, after load_params has handed it a
 * set from test_net, and the one reference_value works out from the same parameters with plain
 * loops. Each reference call rebuilds both accumulators from the board, so nothing carries over
 * between positions. For the binary, run_binary_in passes input and output through files in its
 * own NetTestDir, and nnue_value_of_eval_output reads the score back from the text.
 */
#include "nnue_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "nnue/nnue.h"

const NetParams& test_net(TestNet which) {
  static std::unique_ptr<NetParams> nets[TEST_NET_NB];
  // Each set is built on first request from a fixed seed, 11 to 13 by index, and lives until exit,
  // so callers may keep the reference.
  if (!nets[which]) {
    const RandomNetRanges& ranges = which == NET_EXTREME ? ExtremeRanges : ModerateRanges;
    nets[which] = std::make_unique<NetParams>(random_net_params(uint64_t(which) + 11, ranges));
  }
  return *nets[which];
}

const char* test_net_name(TestNet which) {
  static const char* const names[TEST_NET_NB] = {"moderate A", "moderate B", "extreme"};
  return names[which];
}

void load_params(const NetParams& params) {
  const std::vector<uint8_t> bytes = net_file_bytes(params);
  ASSERT_TRUE(nnue_load_memory(bytes.data(), bytes.size()));
}

namespace {

// Feature offset of a piece for a perspective: own pieces first, then the other side's, 128 per type.
int piece_offset(Color perspective, Piece pc) {
  // A type 2 piece of the other side gets 1 + 64 + 128 = 193. Type 5 on square 63 reaches 640, the
  // last of a king square's 641 slots.
  const int type = pc & 7, colour = pc >> 3;
  return 1 + (colour == perspective ? 0 : 64) + 128 * (type - 1);
}

int clamp_to(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int reference_value(const NetParams& p, const Position* pos) {
  int16_t acc[2][256];
  for (Color c = 0; c < 2; c++) {
    Square ksq = -1;
    for (Square s = 0; s < 64; s++)
      if (pos->board[s] == (c == WHITE ? W_KING : B_KING)) ksq = s;
    // Black sees the board turned by 180 degrees: 0 ^ 63 = 63.
    const int flip = c == WHITE ? 0 : 63;
    for (int k = 0; k < 256; k++) acc[c][k] = p.ftBiases[k];
    for (Square s = 0; s < 64; s++) {
      const Piece pc = pos->board[s];
      if (pc == NO_PIECE || (pc & 7) == KING) continue;
      const size_t f = size_t((ksq ^ flip) * 641 + piece_offset(c, pc) + (s ^ flip));
      // Wraps at 16 bits, so 32767 + 1 becomes -32768 and the order of the pieces cannot change
      // the result.
      for (int k = 0; k < 256; k++) acc[c][k] = int16_t(uint16_t(acc[c][k]) + uint16_t(p.ftWeights[f * 256 + k]));
    }
  }
  const Color us = pos->sideToMove;
  int input[512], h1[32], h2[32];
  for (int k = 0; k < 256; k++) {
    input[k] = clamp_to(acc[us][k], 0, 127);
    input[256 + k] = clamp_to(acc[us ^ 1][k], 0, 127);
  }
  for (int i = 0; i < 32; i++) {
    int32_t sum = p.biases1[i];
    for (int j = 0; j < 512; j++) sum += p.weights1[i * 512 + j] * input[j];
    h1[i] = clamp_to(sum >> 6, 0, 127);
  }
  for (int i = 0; i < 32; i++) {
    int32_t sum = p.biases2[i];
    for (int j = 0; j < 32; j++) sum += p.weights2[i * 32 + j] * h1[j];
    h2[i] = clamp_to(sum >> 6, 0, 127);
  }
  int32_t out = p.outputBias;
  for (int i = 0; i < 32; i++) out += p.outputWeights[i] * h2[i];
  // Truncates toward zero where the shifts above round down: -17 / 16 is -1, but -17 >> 4 would be
  // -2.
  return out / 16;
}

NetTestDir::NetTestDir() {
  char dir[] = "/tmp/velmar-nnue-XXXXXX";
  // mkdtemp fills in the X's in place, hence the writable array; on failure the empty path keeps
  // the destructor from deleting anything.
  path = mkdtemp(dir) ? dir : "";
}

NetTestDir::~NetTestDir() {
  if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

EngineRun run_binary_in(const std::string& binary, const std::string& folder, const std::string& input) {
  NetTestDir io;
  write_bytes(io.file("in"), input);
  const std::string cmd =
      "cd '" + folder + "' && '" + binary + "' < '" + io.file("in") + "' > '" + io.file("out") + "' 2>/dev/null";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(io.file("out"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return {ss.str(), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

bool nnue_value_of_eval_output(const std::string& out, int* value) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("NNUE evaluation: [-+][0-9.]+ \\((-?[0-9]+), White's point of view\\)")))
    return false;
  *value = std::stoi(m[1].str());
  return true;
}
