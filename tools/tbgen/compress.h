// Compression of one sub-table: a dictionary of paired symbols over the values, a canonical prefix
// code of the symbol stream, fixed-size blocks that decode on their own, and the sparse index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Values to compress are at most 12 bits, or a bound: at_most(x) lets the compressor store any
// value from 0 to x; DONT_CARE (no probe reads it) any value at all.
constexpr uint16_t AT_MOST = 0x8000;
constexpr uint16_t DONT_CARE = 0xFFFF;
constexpr uint16_t at_most(uint16_t x) { return uint16_t(AT_MOST | x); }
constexpr bool is_bound(uint16_t v) { return v & AT_MOST; }
constexpr uint16_t bound_of(uint16_t v) { return uint16_t(v & ~AT_MOST); }
constexpr int BLOCK_SIZE_LOG2 = 6;      // 64-byte blocks: one cache line per block

struct CompressedSubtable {
  bool constant = false;
  uint16_t constantValue = 0;
  std::vector<uint8_t> header;  // the decoder header, padding included
  std::vector<uint8_t> index, sizes, data;
  uint64_t bytes() const { return header.size() + index.size() + sizes.size() + data.size(); }
};

// Compresses values of at most 12 bits and bounds. With noConstant, a sub-table of one value is
// still stored in full (for files where a constant reads as 0).
CompressedSubtable compress_values(std::span<const uint16_t> values, bool noConstant = false);
