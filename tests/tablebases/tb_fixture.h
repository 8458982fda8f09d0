// Small hand-built table files for the tests: sub-tables that are constant or stored with a
// fixed-length code, with the value maps and flags a test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablebases/tb_records.h"

// One sub-table: constant (no values given) or one stored value per index.
struct FixtureSubtable {
  std::vector<uint16_t> values;  // empty: constant sub-table
  uint8_t constantValue = 0;     // header byte of a constant sub-table
};

// One group (the whole table, or one rank or file of the leading pawn): its descriptor and the
// sub-tables and value maps of its stored sides.
struct FixtureGroup {
  std::vector<uint8_t> descriptor;  // order byte(s), then one piece code byte per piece
  FixtureSubtable side[2];
  std::vector<uint16_t> maps[2][2];  // [side][map], DTM files without the loss-only flag
};

// A WDL or DTM file (DTZ maps are not written).
struct FixtureFile {
  TBKind kind;
  uint8_t flags;  // bit 0 both sides stored, bit 2 loss-only (DTM)
  std::vector<FixtureGroup> groups;
};

// The bytes of the file, in the layout the engine reads, padded to 16 modulo 64. Sizes of stored
// sub-tables (their number of indices) must match what the descriptor gives.
std::string build_table_file(const FixtureFile& f);

// A descriptor byte holding the same nibble for both sides.
inline uint8_t both_sides(uint8_t nibble) { return uint8_t(nibble | nibble << 4); }
