// Network evaluation speed: evaluations per second with the accumulator updated from the parent's and
// refreshed from scratch, with the scalar and the vector kernels; then `bench` (16 MiB, 1 thread, depth 13)
// in the classical, hybrid and pure-network modes, with their nodes per second relative to the classical.
//   nnue_speed [seconds per evaluation figure, default 2] [bench runs per mode, default 1]
// With several runs the modes take turns and the fastest run of each counts, which evens out a busy machine.
// It uses the network built into the program, or a generated one when the build carries none.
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
#include "moves/movegen.h"
#include "nnue/nnue.h"
#include "random_net.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
};

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Evaluations per second of the positions one move away from the list's: from the parent's accumulator
// (computed once) or from scratch (the parent's left uncomputed).
double evaluations_per_second(bool incremental, double seconds) {
  std::vector<PositionPtr> positions;
  for (const char* fen : Fens) {
    positions.emplace_back(position_new(8, 1000));
    Position* pos = positions.back().get();
    pos->state = pos->stateStack + 1;
    pos_set(pos, fen, false);
  }
  uint64_t count = 0;
  volatile Value sink = 0;
  const double start = now_s();
  double elapsed = 0;
  while (elapsed < seconds) {
    for (const PositionPtr& p : positions) {
      Position* pos = p.get();
      ScoredMove list[MAX_MOVES];
      ScoredMove* end = generate_legal(pos, list);
      if (incremental) nnue_evaluate(pos);
      for (ScoredMove* m = list; m < end; m++) {
        do_move(pos, m->move, false);
        sink = sink + nnue_evaluate(pos);
        undo_move(pos, m->move);
      }
      count += uint64_t(end - list);
    }
    elapsed = now_s() - start;
  }
  return double(count) / elapsed;
}


struct BenchResult {
  unsigned long long nodes, ms, nps;
};

BenchResult run_bench(const char* mode) {
  PositionPtr current(position_new(220, 1000));
  current->state = current->stateStack + 100;
  pos_set(current.get(), Fens[0], false);
  std::string args = std::string("16 1 13 default depth ") + mode;
  char errFile[] = "/tmp/nnue_speed_bench_XXXXXX";
  const int fd = mkstemp(errFile);
  if (fd >= 0) close(fd);
  {
    Silence quiet(errFile);
    benchmark(current.get(), args.data());
  }
  BenchResult r{number_after(errFile, "Nodes searched  :"), number_after(errFile, "Total time (ms) :"),
                number_after(errFile, "Nodes/second    :")};
  std::remove(errFile);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 2.0;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  init_static_tables();
  threads_init();
  options_init();
  network_init_from_options();
  if (!nnue_loaded()) {
    // A build without a network: the figures are made with a generated one of the same shape.
    const std::vector<uint8_t> net = net_file_bytes(random_net_params(1, ModerateRanges));
    nnue_load_memory(net.data(), net.size());
    std::printf("network: generated (this build carries none)\n");
  } else {
    std::printf("network: %s\n", NnueDefaultName);
  }

  const NnueKernel chosen = nnue_kernel();
  for (int k = 0; k < NNUE_KERNEL_NB; k++) {
    nnue_set_kernel(NnueKernel(k));
    const double inc = evaluations_per_second(true, seconds), full = evaluations_per_second(false, seconds);
    std::printf("%-6s kernel: %10.0f evaluations/s incremental, %10.0f evaluations/s full refresh\n",
                nnue_kernel_name(NnueKernel(k)), inc, full);
  }
  nnue_set_kernel(chosen);

  const char* modes[] = {"classical", "nnue", "pure"};
  const char* names[] = {"Classical", "Hybrid", "Pure"};
  BenchResult results[3] = {};
  for (int run = 0; run < runs; run++)
    for (int i = 0; i < 3; i++) {
      const BenchResult r = run_bench(modes[i]);
      if (r.nps > results[i].nps) results[i] = r;
    }
  for (int i = 0; i < 3; i++)
    std::printf("bench %-9s (1 thread, depth 13): %9llu nodes, %6llu ms, %8llu nodes/s, %.2f x Classical\n", names[i],
                results[i].nodes, results[i].ms, results[i].nps, double(results[i].nps) / double(results[0].nps));

  threads_exit();
  options_free();
  tt_free();
  pb_free();
  return 0;
}
