// Reading one stored value of a compressed sub-table.
#pragma once

#include <cstdint>
#include <cstring>

#include "tablebases/tb_records.h"

inline uint32_t read_le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t read_le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint32_t read_be32(const uint8_t* p) { return __builtin_bswap32(read_le32(p)); }
inline uint64_t read_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// The value bytes stored at an index: the 3-byte pattern of the leaf symbol, or the constant
// value. Null when the index or the compressed stream leads outside the sub-table, which only a
// damaged file can cause.
inline const uint8_t* pairs_lookup(const TBDecoder* d, uint64_t index) {
  if (d->indexBits == 0) return d->constantValue;
  if (index >= d->numIndices) return nullptr;

  // The index entry anchors the middle of its span; lit is the distance from the anchor.
  const uint8_t* entry = d->indexTable + 6 * (index >> d->indexBits);
  int32_t lit = int32_t(index & ((uint64_t(1) << d->indexBits) - 1)) - (int32_t(1) << (d->indexBits - 1));
  uint32_t block = read_le32(entry);
  lit += int32_t(read_le16(entry + 4));

  // Walk to the block holding the value. Anchors near the end may lie past the last block, on
  // the size table's extra entries.
  if (block >= d->sizeEntries) return nullptr;
  if (lit < 0) {
    do {
      if (block == 0) return nullptr;
      block--;
      lit += int32_t(read_le16(d->sizeTable + 2 * block)) + 1;
    } while (lit < 0);
  } else {
    while (lit > int32_t(read_le16(d->sizeTable + 2 * block))) {
      lit -= int32_t(read_le16(d->sizeTable + 2 * block)) + 1;
      if (++block >= d->sizeEntries) return nullptr;
    }
  }
  if (block >= d->numBlocks) return nullptr;

  // Decode symbols from the block start, skipping whole runs, until the one covering lit.
  const uint8_t* ptr = d->blocks + (uint64_t(block) << d->blockSizeLog2);
  uint64_t code = read_be64(ptr);
  ptr += 8;
  int bitCount = 0;
  const int minLen = d->minCodeLength;
  uint32_t sym;
  for (;;) {
    int l = 0;
    while (code < d->codeBase[l]) l++;
    sym = read_le16(d->offsets + 2 * l) + uint32_t((code - d->codeBase[l]) >> (64 - (l + minLen)));
    if (lit < int32_t(d->symbolLength[sym]) + 1) break;
    lit -= int32_t(d->symbolLength[sym]) + 1;
    code <<= l + minLen;
    bitCount += l + minLen;
    if (bitCount >= 32) {
      bitCount -= 32;
      if (d->mappingEnd - ptr < 4) return nullptr;
      code |= uint64_t(read_be32(ptr)) << bitCount;
      ptr += 4;
    }
  }

  // Descend the pair tree of the symbol to the leaf holding lit.
  while (d->symbolLength[sym] != 0) {
    const uint8_t* w = d->symbolPattern + 3 * sym;
    const uint32_t left = ((w[1] & 15) << 8) | w[0];
    if (lit < int32_t(d->symbolLength[left]) + 1) {
      sym = left;
    } else {
      lit -= int32_t(d->symbolLength[left]) + 1;
      sym = (w[2] << 4) | (w[1] >> 4);
    }
  }
  return d->symbolPattern + 3 * sym;
}
