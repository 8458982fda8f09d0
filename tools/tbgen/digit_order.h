// The order of a sub-table's index digits. A group descriptor says where the leading piece group's
// digit (and, with pawns of both colours, the other colour's pawns') stands among the others'; the
// same values compress much better in some orders than in others, so each sub-table gets the
// order whose values compress smallest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablebases/tb_records.h"

struct DigitOrder {
  uint8_t order = 0, order2 = 15;  // the descriptor's nibbles (order2 15 without pawns of both colours)
};

// values: the sub-table's values in the order that `desc` (the group's descriptor, side `shift` 0
// or 4) gives; rearranged into the chosen order, which is returned. Orders are compared on a sample
// of evenly spread slices of each large sub-table.
DigitOrder best_digit_order(std::vector<uint16_t>* values, const TBEntryHeader* e, const std::string& desc, int shift,
                            int group, TBEncoding enc, bool morePawns);

// The descriptor with the side's order nibbles set.
std::string with_digit_order(std::string desc, int shift, DigitOrder o, bool morePawns);
