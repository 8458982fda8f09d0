// Tablebase probe speed: WDL and DTZ probes per second over a fixed list of positions, cold (every
// table mapped again by its first probe) and warm.
//
// Usage: tb_speed [table folder]   (default: $VELMAR_SHARED/data/tb, else ../shared/data/tb)
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/position_alloc.h"
#include "frontend/startup.h"
#include "tablebases/tbprobe.h"

namespace {

// 3, 4 and 5 pieces, with and without pawns, either side to move.
const char* const Positions[] = {
    "8/2K5/8/8/8/8/3p4/1k2N3 b - - 0 1",   "8/4r3/8/K7/4R3/8/8/5k2 w - - 0 1",   "8/1K6/4q3/8/8/6p1/8/2k5 w - - 0 1",
    "8/8/8/8/8/1K2B3/b6k/8 w - - 0 1",     "q7/k2K4/5B2/8/8/8/8/8 b - - 0 1",    "4k3/8/8/8/8/8/P2Kp3/8 b - - 0 1",
    "8/8/3K4/5P2/Q7/8/1k6/8 w - - 0 1",    "2K5/8/2P5/8/4k3/8/3r4/8 w - - 0 1",  "n7/8/8/8/1K6/6k1/2r5/8 w - - 0 1",
    "8/8/K7/5k2/3R4/8/7b/8 w - - 0 1",     "8/8/8/8/7r/6q1/2K5/6k1 w - - 0 1",   "8/4K3/8/2k5/8/8/8/5Q1N b - - 0 1",
    "4n3/8/7b/8/8/7K/8/7k w - - 0 1",      "8/8/1k6/8/2R2R2/8/6K1/8 w - - 0 1",  "8/8/8/8/8/2k5/8/KQ6 w - - 0 1",
    "8/8/8/8/8/2k5/8/KR6 b - - 0 1",       "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",    "8/8/8/4k3/8/3p4/4P3/4K3 b - - 0 1",
    "8/8/3k4/8/2n5/8/1B1N4/4K3 w - - 0 1", "8/8/3k4/2r5/8/8/1PR5/4K3 w - - 0 1", "8/8/3k4/2r5/8/8/1PR5/4K3 b - - 0 1",
    "8/5k2/8/3p4/8/1PP5/8/4K3 w - - 0 1",  "8/8/3kb3/8/8/2P5/1B6/4K3 b - - 0 1", "8/8/3k4/8/5p2/8/1RP5/4K3 w - - 0 1",
};

std::string default_folder() {
  if (const char* env = std::getenv("VELMAR_SHARED"); env && *env) return std::string(env) + "/data/tb";
  return "../shared/data/tb";
}

double now_us() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Probes every position once with the probe; returns the microseconds taken and counts failures.
template <class Probe>
double one_pass(std::vector<PositionPtr>& positions, Probe probe, long* failures) {
  const double t0 = now_us();
  for (auto& pos : positions) {
    int success;
    probe(pos.get(), &success);
    *failures += success == 0;
  }
  return now_us() - t0;
}

template <class Probe>
void measure(const char* name, std::vector<PositionPtr>& positions, Probe probe) {
  long failures = 0;
  // Cold: every table is unmapped before the pass, so each material's first probe maps its file.
  const int coldRounds = 50;
  double cold = 0;
  for (int r = 0; r < coldRounds; r++) {
    TB_release();
    cold += one_pass(positions, probe, &failures);
  }
  // Warm: everything mapped and in the page cache.
  const int warmRounds = 4000;
  double warm = 0;
  for (int r = 0; r < warmRounds; r++) warm += one_pass(positions, probe, &failures);
  const double n = double(positions.size());
  std::printf("%s probes: cold %10.0f per second (%7.2f us each), warm %10.0f per second (%5.2f us each)%s\n", name,
              n * coldRounds / cold * 1e6, cold / (n * coldRounds), n * warmRounds / warm * 1e6,
              warm / (n * warmRounds), failures ? "  (some probes failed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  init_static_tables();
  const std::string folder = argc > 1 ? argv[1] : default_folder();
  struct stat st;
  if (stat((folder + "/KQvK.rtbw").c_str(), &st) != 0) {
    std::fprintf(stderr, "No tables in %s; usage: tb_speed [table folder]\n", folder.c_str());
    return 1;
  }
  TB_init(folder.c_str());

  std::vector<PositionPtr> positions;
  for (const char* fen : Positions) {
    PositionPtr pos(position_new(400, 10000));
    pos->state = pos->stateStack + 10;
    (pos->state - 1)->moveListEnd = pos->moveBuffer;
    pos_set(pos.get(), fen, false);
    positions.push_back(std::move(pos));
  }
  std::printf("%zu positions of 3 to 5 pieces\n", positions.size());
  measure("WDL", positions, TB_probe_wdl);
  measure("DTZ", positions, TB_probe_dtz);
  TB_free();
  return 0;
}
