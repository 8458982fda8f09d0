// What the benchmarks share: silencing a search's own output and reading the figures bench printed.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Sends standard output to /dev/null and standard error to errFile (or /dev/null) while alive.
struct Silence {
  int savedOut, savedErr;
  explicit Silence(const char* errFile = "/dev/null") {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = dup(1);
    savedErr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    int err = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 1);
    dup2(err >= 0 ? err : null, 2);
    close(null);
    if (err >= 0) close(err);
  }
  ~Silence() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
  }
};

// The number after `label` in a file (the last one), or 0.
inline unsigned long long number_after(const char* path, const char* label) {
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[256];
  unsigned long long v = 0;
  while (std::fgets(buf, sizeof buf, f))
    if (const char* p = std::strstr(buf, label)) v = std::strtoull(p + std::strlen(label), nullptr, 10);
  std::fclose(f);
  return v;
}
