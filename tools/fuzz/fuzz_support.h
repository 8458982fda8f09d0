// Shared set-up of the fuzz harnesses: the engine started once as main() starts it, standard
// output silenced, and a private folder for inputs that the engine reads as files. Linking
// fuzz_support.cpp gives a harness LLVMFuzzerInitialize doing the first two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Builds the static tables, the thread pool and the options once; later calls do nothing.
void fuzz_engine_start();

// Sends standard output to /dev/null (the engine's replies are not what is checked).
void fuzz_silence_stdout();

// A folder of this process under /dev/shm (or /tmp), created on first use.
const std::string& fuzz_dir();

// The shared test data folder (VELMAR_SHARED, else ../shared), or "" when absent.
std::string fuzz_shared_dir();

// Writes the bytes to a file of that folder and returns its path.
std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size);

// Ends the process with a report when a checked property fails; libFuzzer saves the input.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)
