// Search speed: nodes per second of the plain `bench`, of 1, 2, 4 and 8 threads on one
// position for a fixed time each, and the time to reach depth 20 from the start position.
//   search_speed [seconds per thread count, default 10]
// The search's own output is discarded; the figures go to standard output at the end.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_output.h"
#include "board/position_alloc.h"
#include "book/polybook.h"
#include "frontend/bench.h"
#include "frontend/options.h"
#include "frontend/startup.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void use_threads(int n, int hashMiB) {
  delayedSettings.numThreads = uint64_t(n);
  delayedSettings.ttSize = uint64_t(hashMiB);
  delayedSettings.largePages = false;
  process_delayed_settings();
  search_clear();
  driver_clear_state();
}

// One search of the position with the limits set by the caller; returns nodes and seconds.
void search_once(Position* root, uint64_t* nodes, double* seconds) {
  const double t0 = now_s();
  {
    Silence quiet;
    Limits.startTime = time_now_ms();
    start_thinking(root, false);
    thread_wait_until_sleeping(Threads.pos[0]);
  }
  *seconds = now_s() - t0;
  *nodes = threads_nodes_searched();
}

PositionPtr root_position(const char* fen) {
  PositionPtr pos(position_new(220, 1000));
  pos->state = pos->stateStack + 100;
  pos_set(pos.get(), fen, false);
  (pos->state - 1)->moveListEnd = pos->moveBuffer;
  return pos;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  init_static_tables();
  threads_init();
  options_init();
  std::vector<std::string> report;
  char line[200];

  // The plain bench: 16 MiB, 1 thread, depth 13 over the built-in positions.
  {
    PositionPtr current = root_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    char args[] = "16 1 13 default depth";
    char errFile[] = "/tmp/search_speed_bench_XXXXXX";
    const int fd = mkstemp(errFile);
    if (fd >= 0) close(fd);
    {
      Silence quiet(errFile);
      benchmark(current.get(), args);
    }
    std::snprintf(line, sizeof line, "bench (1 thread, depth 13): %llu nodes, %llu ms, %llu nodes/s",
                  number_after(errFile, "Nodes searched  :"), number_after(errFile, "Total time (ms) :"),
                  number_after(errFile, "Nodes/second    :"));
    report.push_back(line);
    std::remove(errFile);
  }

  // Threads on one middlegame position, a fixed time each.
  const char* middlegame = "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16";
  for (int n : {1, 2, 4, 8}) {
    use_threads(n, 64);
    PositionPtr root = root_position(middlegame);
    Limits = {};
    Limits.moveTime = seconds * 1000;
    uint64_t nodes;
    double s;
    search_once(root.get(), &nodes, &s);
    std::snprintf(line, sizeof line, "%d thread%s, %d s: %llu nodes, %.0f nodes/s", n, n > 1 ? "s" : " ", seconds,
                  (unsigned long long)nodes, nodes / s);
    report.push_back(line);
  }

  // Depth 20 from the start position with one thread.
  {
    use_threads(1, 64);
    PositionPtr root = root_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Limits = {};
    Limits.depthLimit = 20;
    uint64_t nodes;
    double s;
    search_once(root.get(), &nodes, &s);
    std::snprintf(line, sizeof line, "start position to depth 20 (1 thread): %.2f s, %llu nodes, %.0f nodes/s", s,
                  (unsigned long long)nodes, nodes / s);
    report.push_back(line);
  }

  for (const std::string& l : report) std::printf("%s\n", l.c_str());
  threads_exit();
  options_free();
  tt_free();
  pb_free();
  return 0;
}
