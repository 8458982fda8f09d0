// Prints single-threaded perft speed: the start position to depth 6 and two tactical positions to depth 5.
#include <chrono>
#include <cstdio>

#include "board/position_alloc.h"
#include "frontend/perft.h"
#include "frontend/startup.h"

// Builds a fresh position for each call, so runs share no board state. Setup and FEN parsing
// finish before the clock starts, leaving only the perft itself in the figure.
static void run(const char* name, const char* fen, int depth) {
  PositionPtr pos(position_new(64, 10000));
  // Slot 0 stays free as the predecessor that tells where the move buffer begins.
  pos->state = pos->stateStack + 1;
  pos->stateStack->moveListEnd = pos->moveBuffer;
  pos_set(pos.get(), fen, false);
  auto start = std::chrono::steady_clock::now();
  uint64_t leaves = perft_helper(pos.get(), depth);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 100,000,000 leaves in 0.5 s print as 200.0 million leaves/s.
  std::printf("%-10s depth %d: %llu leaves in %.3f s, %.1f million leaves/s\n", name, depth,
              (unsigned long long)leaves, seconds, leaves / seconds / 1e6);
}

int main() {
  // Needed before run sets up its first position.
  init_static_tables();
  run("startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6);
  run("pos-3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5);
  run("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5);
}
