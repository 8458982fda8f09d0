// Compression of one sub-table: a dictionary of paired symbols over the values, a canonical prefix
// code of the symbol stream, fixed-size blocks that decode on their own, and the sparse index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr uint16_t DONT_CARE = 0xFFFF;  // a value no probe reads: the compressor chooses it
constexpr int BLOCK_SIZE_LOG2 = 6;      // 64-byte blocks: one cache line per block

struct CompressedSubtable {
  bool constant = false;
  uint16_t constantValue = 0;
  std::vector<uint8_t> header;  // the decoder header, padding included
  std::vector<uint8_t> index, sizes, data;
  uint64_t bytes() const { return header.size() + index.size() + sizes.size() + data.size(); }
};

// Compresses values of at most 12 bits (DONT_CARE where any value will do). With noConstant, a
// sub-table of one value is still stored in full (for files where a constant reads as 0).
CompressedSubtable compress_values(std::span<const uint16_t> values, bool noConstant = false);
