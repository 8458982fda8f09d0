// Helpers shared by the tests: positions from FEN, the shared data folder, running the binary.
#pragma once

#include <string>
#include <vector>

#include "board/position_alloc.h"

// Sanitizer and Debug builds run many times slower than Release: the exhaustive walks take every
// kSlowBuildStride-th case there and every case in Release, so those builds stay worth running.
#ifdef VELMAR_SLOW_BUILD
constexpr int kSlowBuildStride = 8;
#else
constexpr int kSlowBuildStride = 1;
#endif

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space at start-up, so a program
// whose address space is capped cannot even start under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

template <class T>
std::vector<T> every_stride_th(const std::vector<T>& all) {
  std::vector<T> kept;
  for (size_t i = 0; i < all.size(); i += kSlowBuildStride) kept.push_back(all[i]);
  return kept;
}

// The shared data folder (VELMAR_SHARED, else ../shared beside the repository), or "" when absent.
std::string shared_dir();

// Skips the current test with a message when the shared folder is absent.
#define REQUIRE_SHARED(dir)       \
  std::string dir = shared_dir(); \
  if (dir.empty()) GTEST_SKIP() << "shared data folder not found; skipping"

// A position with a 400-state stack and a 10000-move buffer, set from a FEN.
PositionPtr make_position(const std::string& fen, bool chess960 = false);

// FEN of a position.
std::string fen_of(const Position* pos);

// Runs the engine binary with the given standard input and arguments; returns standard output.
std::string run_engine(const std::string& input, const std::string& args = "", std::string* err = nullptr);

// Like run_engine, with a shell prefix before the command line (for example "ulimit -v 700000;" or
// "timeout 60").
std::string run_engine_with(const std::string& prefix, const std::string& input, const std::string& args = "",
                            std::string* err = nullptr);

// Like run_engine, but standard input stays open until the engine has printed `bestmoves` bestmove
// lines (or 120 s have passed), so searches are not cut short by the end of input.
std::string run_engine_search(const std::string& input, int bestmoves = 1);

// The lines of an engine's output, and how many of them start with prefix.
std::vector<std::string> lines_of(const std::string& text);
int count_prefix(const std::string& text, const std::string& prefix);

#include <cstdint>
#include <vector>

// One position of a perft suite file: "id NAME", "epd FEN", "perft DEPTH COUNT" lines.
struct PerftCase {
  std::string id;
  std::string fen;
  std::vector<std::pair<int, uint64_t>> counts;  // (depth, leaves)
};
std::vector<PerftCase> load_perft_suite(const std::string& path);

// The positions of every suite in the shared folder (empty when it is absent).
std::vector<PerftCase> load_all_perft_suites();
