// Distance-to-mate probe speed: DTM probes per second over won and lost positions of three and
// four pieces, cold (every table mapped again by its first probe) and warm. Each probe is the full
// answer (TB_probe_dtm: the table value and the moves and captures around it); the bare table
// lookups (probe_dtm_table) are measured on the lost positions.
//
// Usage: dtm_speed [table folder]   (a folder with .rtbw and .rtbm files; without one, the
// velmar-tbgen beside this program makes the three- and four-piece tables into a temporary folder)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/placement_fen.h"
#include "board/position_alloc.h"
#include "frontend/startup.h"
#include "tablebases/tbprobe.h"

namespace {

const char* const Materials[] = {"KQvK", "KRvK", "KPvK", "KQvKR", "KRvKB", "KBNvK", "KQvKP", "KPvKP", "KRPvK"};
constexpr int POSITIONS_PER_MATERIAL = 40;
constexpr int COLD_ROUNDS = 10;
constexpr int WARM_ROUNDS = 100;

double now_us() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PositionPtr new_position(const std::string& fen) {
  PositionPtr pos(position_new(400, 10000));
  pos->state = pos->stateStack + 10;
  (pos->state - 1)->moveListEnd = pos->moveBuffer;
  pos_set(pos.get(), fen.c_str(), false);
  return pos;
}

// A random placement of the material (white first, then black after the 'v'); "" when illegal.
std::string random_fen(const char* material, std::mt19937_64& rng) {
  char board[64] = {};
  bool black = false;
  for (const char* c = material; *c; c++) {
    if (*c == 'v') {
      black = true;
      continue;
    }
    const int s = int(rng() % 64);
    if (board[s] || (*c == 'P' && (s < 8 || s >= 56))) return "";
    board[s] = black ? char(*c - 'A' + 'a') : *c;
  }
  return placement_fen(board, rng() & 1 ? WHITE : BLACK);
}

struct Sample {
  PositionPtr pos;
  int wdl;
};

// Won and lost positions whose side not to move is not in check.
std::vector<Sample> decided_positions() {
  std::mt19937_64 rng(2024);
  std::vector<Sample> out;
  for (const char* material : Materials) {
    int found = 0;
    for (int tries = 0; found < POSITIONS_PER_MATERIAL && tries < 100000; tries++) {
      const std::string fen = random_fen(material, rng);
      if (fen.empty()) continue;
      PositionPtr pos = new_position(fen);
      const Color us = stm(pos.get());
      if (attackers_to(pos.get(), king_square(pos.get(), us ^ 1)) & pieces_c(pos.get(), us)) continue;
      int success;
      const int wdl = TB_probe_wdl(pos.get(), &success);
      if (!success || wdl == 0) continue;
      out.push_back({std::move(pos), wdl});
      found++;
    }
  }
  return out;
}

template <class Probe>
double one_pass(std::vector<Sample>& samples, Probe probe, long* failures) {
  const double t0 = now_us();
  for (auto& s : samples) {
    int success;
    probe(s, &success);
    *failures += success == 0;
  }
  return now_us() - t0;
}

template <class Probe>
void measure(const char* name, std::vector<Sample>& samples, Probe probe) {
  long failures = 0;
  double cold = 0, warm = 0;
  for (int r = 0; r < COLD_ROUNDS; r++) {
    TB_release();
    cold += one_pass(samples, probe, &failures);
  }
  for (int r = 0; r < WARM_ROUNDS; r++) warm += one_pass(samples, probe, &failures);
  const double n = double(samples.size());
  std::printf("%s: cold %9.0f per second (%7.2f us each), warm %9.0f per second (%7.2f us each)%s\n", name,
              n * COLD_ROUNDS / cold * 1e6, cold / (n * COLD_ROUNDS), n * WARM_ROUNDS / warm * 1e6,
              warm / (n * WARM_ROUNDS), failures ? "  (some probes failed)" : "");
}

// Makes the three- and four-piece tables with the generator beside this program.
std::string generate_tables(const char* self) {
  const std::string generator = std::filesystem::absolute(self).parent_path().string() + "/velmar-tbgen";
  char dir[] = "/tmp/velmar-dtm-speed-XXXXXX";
  if (!mkdtemp(dir)) return "";
  std::string cmd = "'" + generator + "' --out " + dir;
  for (const char* m : {"KQvK", "KRvK", "KBvK", "KNvK", "KPvK", "KQvKR", "KRvKB", "KBNvK", "KQvKP", "KPvKP",
                        "KRPvK", "KQvKQ", "KQvKB", "KQvKN", "KRvKR", "KRvKN", "KRvKP", "KBvKP", "KNvKP", "KBvKB",
                        "KBvKN", "KNvKN", "KRBvK", "KRNvK", "KRRvK", "KQRvK", "KQBvK", "KQNvK", "KQQvK", "KQPvK",
                        "KBBvK", "KBPvK", "KNNvK", "KNPvK", "KPPvK"})
    cmd += std::string(" ") + m;
  cmd += " > /dev/null";
  std::printf("generating the tables: %s\n", cmd.c_str());
  std::fflush(stdout);
  if (std::system(cmd.c_str()) != 0) {
    std::filesystem::remove_all(dir);
    return "";
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  init_static_tables();
  std::string folder = argc > 1 ? argv[1] : "";
  const bool temporary = folder.empty();
  if (temporary && (folder = generate_tables(argv[0])).empty()) {
    std::fprintf(stderr, "velmar-tbgen failed; usage: dtm_speed [table folder]\n");
    return 1;
  }
  struct stat st;
  if (stat((folder + "/KQvK.rtbm").c_str(), &st) != 0) {
    std::fprintf(stderr, "No DTM tables in %s; usage: dtm_speed [table folder]\n", folder.c_str());
    return 1;
  }
  TB_init(folder.c_str());

  std::vector<Sample> decided = decided_positions();
  std::vector<Sample> losses;
  char fen[128];
  for (const Sample& s : decided)
    if (s.wdl < 0) {
      pos_fen(s.pos.get(), fen);
      losses.push_back({new_position(fen), s.wdl});
    }
  std::printf("%zu won and lost positions of 3 and 4 pieces\n", decided.size());
  measure("DTM probes (TB_probe_dtm)   ", decided,
          [](Sample& s, int* success) { TB_probe_dtm(s.pos.get(), s.wdl, success); });
  measure("DTM table lookups           ", losses,
          [](Sample& s, int* success) { *success = 1, probe_dtm_table(s.pos.get(), success); });
  TB_free();
  if (temporary) std::filesystem::remove_all(folder);
  return 0;
}
