// The end of the process when memory the engine cannot run without is refused.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Writes "Failed to allocate <what>.\n" to standard error, what formatted like printf, and exits
// with status 1.
[[noreturn]] [[gnu::format(printf, 1, 2)]] inline void out_of_memory(const char* whatFormat, ...) {
  std::fputs("Failed to allocate ", stderr);
  va_list args;
  va_start(args, whatFormat);
  std::vfprintf(stderr, whatFormat, args);
  va_end(args);
  std::fputs(".\n", stderr);
  std::exit(1);
}
