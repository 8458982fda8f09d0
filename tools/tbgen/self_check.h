// Checking written table files with the engine's own reading code.
#pragma once

#include <string>

#include "table_set.h"
#include "work_pool.h"

// FEN of a solved position (no castling, no en passant).
std::string fen_of_squares(const Layout& l, const Squares& s);

struct CheckReport {
  uint64_t wdlPositions = 0, wdlWrong = 0;  // positions probed with TB_probe_wdl, and disagreements
  uint64_t dtmPositions = 0, dtmWrong = 0;  // won and lost positions probed with TB_probe_dtm, and disagreements
  std::string firstWrong;                   // FEN and values of the disagreement of the lowest index
};

// Which positions the DTM probe checks: every won and lost one; only the lost ones, whose
// distances the .rtbm file stores (a win's distance is read from the losses its moves lead to,
// at about ten times the cost); none (for table sets without .rtbm files).
enum class CheckWhat { All, Stored, WdlOnly };

// Probes every position of the material through the engine's probes, from the files registered
// by TB_init (the material's and those of everything its moves lead to, .rtbw and .rtbm): the
// WDL probe must give the solved class, and TB_probe_dtm the solved distance to mate of the
// won and lost positions `what` names.
CheckReport check_table_files(const Table& t, WorkPool* pool, CheckWhat what = CheckWhat::All);
