// Transposition-table speed: probes and stores per second on a 16 MiB and a 1 GiB table, and
// the time to allocate and to clear a 1 GiB table with 1 and with 8 pool threads.
// Usage: tt_speed [operations, default 20000000]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frontend/options.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

uint64_t next_key(uint64_t* s) {
  *s ^= *s >> 12, *s ^= *s << 25, *s ^= *s >> 27;
  return *s * 2685821657736338717ULL;
}

void table_ops(uint64_t sizeMiB, uint64_t ops) {
  tt_free();
  settings.ttSize = sizeMiB;
  if (!tt_allocate(sizeMiB)) {
    std::fprintf(stderr, "cannot allocate %llu MiB\n", (unsigned long long)sizeMiB);
    std::exit(1);
  }

  // Stores: the probe each store needs, then the store itself.
  uint64_t seed = 1;
  auto t0 = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < ops; i++) {
    Key key = next_key(&seed);
    bool found;
    TTEntry* e = tt_probe(key, &found);
    tt_store(e, key, Value(i & 1023), false, BOUND_LOWER, Depth(i & 31), Move(i & 0xFFF), 0);
  }
  double storeSec = seconds_since(t0);

  // Probes: half of the keys were stored above, half are new.
  seed = 1;
  uint64_t other = 99, hits = 0;
  t0 = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < ops; i++) {
    bool found;
    tt_probe(i & 1 ? next_key(&seed) : next_key(&other), &found);
    hits += found;
  }
  double probeSec = seconds_since(t0);

  std::printf("%6llu MiB: %7.2f M stores/s  %7.2f M probes/s  (hits %.1f%%, hashfull %d)\n",
              (unsigned long long)sizeMiB, ops / storeSec / 1e6, ops / probeSec / 1e6, 100.0 * hits / ops,
              tt_hashfull());
}

// The first clear also faults the pages in.
void allocate_time(int threads) {
  threads_set_number(threads);
  tt_free();
  auto t0 = std::chrono::steady_clock::now();
  if (!tt_allocate(1024)) {
    std::fprintf(stderr, "cannot allocate 1 GiB\n");
    std::exit(1);
  }
  std::printf("allocate and first clear of 1 GiB with %d thread%s: %7.1f ms\n", threads, threads > 1 ? "s" : "",
              seconds_since(t0) * 1000);
}

void clear_time(int threads) {
  threads_set_number(threads);
  const int rounds = 3;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; r++) tt_clear();
  std::printf("clear 1 GiB with %d thread%s: %7.1f ms\n", threads, threads > 1 ? "s" : "",
              seconds_since(t0) * 1000 / rounds);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t ops = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000000;
  settings.largePages = true;
  threads_init();

  table_ops(16, ops);
  table_ops(1024, ops);

  allocate_time(1);
  allocate_time(8);
  clear_time(1);
  clear_time(8);

  tt_free();
  threads_exit();
  return 0;
}
