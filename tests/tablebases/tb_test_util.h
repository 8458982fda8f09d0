// Helpers of the tablebase tests: the shared table folder and registering it quietly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../support.h"

// The folder of the shared table files, or "" when absent.
std::string tb_dir();

// TB_init with standard output captured; returns what it printed.
std::string tb_init_quiet(const std::string& path);

// Captures what a call writes to standard output and standard error.
struct CapturedOutput {
  std::string out, err;
};
template <class F>
CapturedOutput capture_output(F&& f);

// A fresh temporary folder, removed with its files at the end of the scope.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Copies a file (whole, or its first `limit` bytes).
void copy_file(const std::string& from, const std::string& to, size_t limit = size_t(-1));
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// Random legal positions (FEN) of a material such as "KQvKR", either side to move.
std::vector<std::string> positions_of(const std::string& material, int count, uint64_t seed);

#define REQUIRE_TB(dir)       \
  std::string dir = tb_dir(); \
  if (dir.empty()) GTEST_SKIP() << "tablebase files not found; skipping"

// Implementation of capture_output: redirects the file descriptors 1 and 2 into temporary files.
#include <unistd.h>

#include <cstdio>

std::string capture_begin(int fd, int* saved);
std::string capture_end(int fd, int saved, const std::string& file);

template <class F>
CapturedOutput capture_output(F&& f) {
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut, savedErr;
  const std::string outFile = capture_begin(1, &savedOut);
  const std::string errFile = capture_begin(2, &savedErr);
  f();
  std::fflush(stdout);
  std::fflush(stderr);
  CapturedOutput r;
  r.out = capture_end(1, savedOut, outFile);
  r.err = capture_end(2, savedErr, errFile);
  return r;
}
