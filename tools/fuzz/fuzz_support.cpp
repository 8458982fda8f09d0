/*
 * Prepares a fuzzing process before its first input: output is silenced first, so that start-up
 * messages vanish too, then the engine starts once. Inputs that must be files go through a folder
 * whose path is fixed on first use.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "frontend/options.h"
#include "frontend/startup.h"
#include "search/history.h"
#include "search/threads.h"

void fuzz_engine_start() {
  static bool started = false;
  if (started) return;
  started = true;
  init_static_tables();
  threads_init();
  options_init();
  search_clear();
  process_delayed_settings();
}

void fuzz_silence_stdout() {
  // Text already buffered still reaches the old output; after dup2 it would be lost.
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    close(null);
  }
}

// Weak: a harness that needs another start-up defines its own.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) {
  fuzz_silence_stdout();
  fuzz_engine_start();
  return 0;
}

const std::string& fuzz_dir() {
  static std::string dir;
  if (dir.empty()) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps fuzzers running in parallel from overwriting each other's files.
    dir = std::string(base) + "/velmar-fuzz-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
  }
  return dir;
}

std::string fuzz_shared_dir() {
  const char* env = std::getenv("VELMAR_SHARED");
  std::string dir = env && *env ? env : "../shared";
  return access((dir + "/data").c_str(), R_OK) == 0 ? dir : "";
}

std::string fuzz_write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = fuzz_dir() + "/" + name;
  // Mode "wb" truncates, so a shorter input keeps no tail of the last one.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
