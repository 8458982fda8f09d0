// Checking written table files with the engine's own reading code.
#pragma once

#include <string>

#include "table_set.h"
#include "work_pool.h"

// FEN of a solved position (no castling, no en passant).
std::string fen_of_squares(const Layout& l, const Squares& s);

struct CheckReport {
  uint64_t wdlPositions = 0, wdlWrong = 0;  // positions probed with TB_probe_wdl, and disagreements
  uint64_t dtmPositions = 0, dtmWrong = 0;  // lost positions decoded from the .rtbm file
  std::string firstWrong;                   // FEN and values of the first disagreement
};

// Probes every position of the material from the files registered by TB_init (the material and
// everything its captures lead to must be there): the WDL probe must give the solved class, and
// every lost position's stored distance to mate, decoded with the engine's decompression, its
// solved distance.
// Without withDtm only the WDL probe is checked (for table sets without .rtbm files).
CheckReport check_table_files(const Table& t, WorkPool* pool, bool withDtm = true);
