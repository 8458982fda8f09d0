// Tables made by velmar-tbgen for the tests: every material of three and four pieces, made once
// per build of the generator into a folder beside it and shared by all test processes; or the
// folder the environment variable VELMAR_GENERATED_TB names.
#pragma once

#include <string>

#include "../support.h"

// The folder holding the generated .rtbw and .rtbm files, or "" with the reason in *why: the
// generator is not built (*failed false), or it failed (*failed true).
std::string generated_tb_dir(std::string* why, bool* failed);

// Runs the generator with the arguments (output discarded); its exit status, -1 without one.
int run_tbgen(const std::string& args);

// Skips the test when there is no generator; a generator that fails is a test failure.
#define REQUIRE_GENERATED_TB(dir)                             \
  std::string dir##Why;                                       \
  bool dir##Failed = false;                                   \
  std::string dir = generated_tb_dir(&dir##Why, &dir##Failed); \
  if (dir.empty() && dir##Failed) FAIL() << dir##Why;         \
  if (dir.empty()) GTEST_SKIP() << dir##Why
