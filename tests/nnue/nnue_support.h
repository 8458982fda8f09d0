// Helpers of the network tests: networks with known parameters, an independent evaluation straight from
// the file-order parameters, temporary folders and runs of the engine binary.
#pragma once

#include <string>

#include "board/position.h"
#include "random_net.h"

// Parameter sets made once per test process: two moderate ones and one using the whole integer ranges.
enum TestNet { NET_MODERATE_A, NET_MODERATE_B, NET_EXTREME, TEST_NET_NB };
const NetParams& test_net(TestNet which);
const char* test_net_name(TestNet which);

// Puts the parameters into the evaluator; fails the calling test when they do not load.
void load_params(const NetParams& params);

// The network result (output / 16) of the position, computed from the parameters as the formulas read.
int reference_value(const NetParams& params, const Position* pos);

// A fresh folder under /tmp, removed with its files.
struct NetTestDir {
  std::string path;
  NetTestDir();
  ~NetTestDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
  NetTestDir(const NetTestDir&) = delete;
  NetTestDir& operator=(const NetTestDir&) = delete;
};

bool write_bytes(const std::string& path, const std::string& bytes);

// Runs an engine binary in a working folder with the given standard input; stdout and the exit status.
struct EngineRun {
  std::string out;
  int status;  // exit status, or -1 when the process did not exit normally
};
EngineRun run_binary_in(const std::string& binary, const std::string& folder, const std::string& input);

// The integer in "NNUE evaluation: +0.25 (52, White's point of view)"; false when the line is missing.
bool nnue_value_of_eval_output(const std::string& out, int* value);
