// Fuzzes the tablebase loader and prober with damaged and made-up table files: positions of the
// table's material are probed for WDL, DTZ and DTM, and every WDL answer given is in range.
//
// Input: byte 0 picks the material; bytes 1-2 and 3-4 (little-endian) are the lengths of the WDL and
// the DTZ file, which follow in that order; the rest, when there is any, is the DTM file. A file of
// length 0 is left out.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>

#include "board/placement_fen.h"
#include "board/position_alloc.h"
#include "fuzz_support.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr const char* Materials[] = {"KBvK",  "KNvK",  "KRvK",  "KQvK",  "KPvK",  "KRvKR", "KNNvK",
                                     "KBvKB", "KNvKN", "KBvKN", "KRPvK", "KRRvK", "KQvKQ", "KPvKP"};
constexpr int POSITIONS = 48;  // probed per input

// A random placement of the material with either side to move, as a FEN; empty when it is not a
// position the prober accepts (pawns on the back ranks, the side not to move in check).
std::string random_fen(const std::string& material, std::mt19937& rng, Position* pos) {
  char board[64];
  for (char& c : board) c = 0;
  bool white = true;
  for (char piece : material) {
    if (piece == 'v') {
      white = false;
      continue;
    }
    int sq;
    do sq = int(rng() % 64);
    while (board[sq] || (piece == 'P' && (sq < 8 || sq >= 56)));
    board[sq] = white ? piece : char(piece - 'A' + 'a');
  }
  const std::string fen = placement_fen(board, rng() & 1 ? WHITE : BLACK);
  pos->state = pos->stateStack + 4;
  pos_set(pos, fen.c_str(), false);
  // The side that has just moved may not be in check.
  const Color them = Color(!pos->sideToMove);
  if (attackers_to(pos, king_square(pos, them)) & pieces_c(pos, pos->sideToMove)) return "";
  return fen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_silence_stdout();
  fuzz_engine_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Position* pos = position_new(64, 1000);
  if (size < 5) return 0;
  const std::string material = Materials[data[0] % (sizeof Materials / sizeof *Materials)];
  size_t lengths[3] = {size_t(data[1] | data[2] << 8), size_t(data[3] | data[4] << 8), 0};
  data += 5;
  size -= 5;
  for (size_t& n : lengths) {
    n = &n == &lengths[2] ? size : std::min(n, size);
    size -= n;
  }

  const std::string dir = fuzz_dir() + "/tb";
  mkdir(dir.c_str(), 0700);
  const char* const suffixes[3] = {".rtbw", ".rtbz", ".rtbm"};
  for (int k = 0; k < 3; k++) {
    unlink((dir + "/" + material + suffixes[k]).c_str());
    if (lengths[k]) fuzz_write_file("tb/" + material + suffixes[k], data, lengths[k]);
    data += lengths[k];
  }

  TB_init(dir.c_str());
  std::mt19937 rng{unsigned(size)};
  for (int i = 0; i < POSITIONS; i++) {
    if (random_fen(material, rng, pos).empty()) continue;
    (pos->state - 1)->moveListEnd = pos->moveBuffer;
    int success = 1;
    const int wdl = TB_probe_wdl(pos, &success);
    if (!success) continue;
    FUZZ_CHECK(wdl >= -2 && wdl <= 2);
    success = 1;
    TB_probe_dtz(pos, &success);
    if (wdl && TB_MaxCardinalityDTM) {
      success = 1;
      TB_probe_dtm(pos, wdl, &success);
    }
  }
  TB_init("");
  for (const char* suffix : suffixes) unlink((dir + "/" + material + suffix).c_str());
  return 0;
}
