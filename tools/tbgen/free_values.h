// Values a table file may store in place of the exact ones. The engine's probes search the
// captures of a position first and answer the better of their result and the stored value, so
// where a capture is as good as the position itself any stored value up to the exact one gives
// the same answer, and after a winning capture (WDL) any value at all. The compressor picks the
// value that codes best.
#pragma once

#include "compress.h"
#include "table_set.h"

// What to store for a position of the table: its WDL class (+2), and, for a lost position, its
// distance in moves; exact, at_most(exact) or DONT_CARE.
uint16_t wdl_to_store(const MoveLinks& links, const Squares& s, uint8_t wdl);
uint16_t dtm_to_store(const MoveLinks& links, const Squares& s, uint16_t dtm);
