#include "tb_fixture.h"

#include <algorithm>
#include <map>

#include "tablebases/tb_file.h"

namespace {

constexpr int BLOCK_SIZE_LOG2 = 8;
constexpr int INDEX_BITS = 6;

void put8(std::string* s, uint32_t v) { s->push_back(char(v & 0xFF)); }
void put16(std::string* s, uint32_t v) { put8(s, v), put8(s, v >> 8); }
void put32(std::string* s, uint32_t v) { put16(s, v), put16(s, v >> 16); }
void pad_to(std::string* s, size_t multiple) {
  while (s->size() % multiple) s->push_back(0);
}

// The sections of one sub-table.
struct Coded {
  std::string header, index, sizes, data;
};

// Every value gets one code of L bits: symbol i is a leaf for the i-th smallest distinct value,
// and the dictionary is filled up to 2^L symbols so that every code names one.
Coded encode(const FixtureSubtable& sub) {
  Coded c;
  if (sub.values.empty()) {
    put8(&c.header, 0x80);
    put8(&c.header, sub.constantValue);
    return c;
  }
  std::vector<uint16_t> distinct(sub.values);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  int bits = 1;
  while ((size_t(1) << bits) < distinct.size()) bits++;
  const uint32_t symbols = 1u << bits;
  std::map<uint16_t, uint32_t> symbolOf;
  for (size_t i = 0; i < distinct.size(); i++) symbolOf[distinct[i]] = uint32_t(i);

  const uint64_t n = sub.values.size();
  const uint64_t perBlock = (uint64_t(8) << BLOCK_SIZE_LOG2) / uint64_t(bits);
  const uint64_t blocks = (n + perBlock - 1) / perBlock;
  // Index entries anchor the middle of their span; the last anchors may lie past the data.
  const uint64_t entries = (n + (1u << INDEX_BITS) - 1) >> INDEX_BITS;
  const uint64_t lastAnchorBlock = ((entries - 1) * (1u << INDEX_BITS) + (1u << (INDEX_BITS - 1))) / perBlock;
  const uint64_t extra = lastAnchorBlock >= blocks ? lastAnchorBlock - blocks + 1 : 0;

  put8(&c.header, 0);
  put8(&c.header, BLOCK_SIZE_LOG2);
  put8(&c.header, INDEX_BITS);
  put8(&c.header, uint32_t(extra));
  put32(&c.header, uint32_t(blocks));
  put8(&c.header, uint32_t(bits));  // longest code
  put8(&c.header, uint32_t(bits));  // shortest code
  put16(&c.header, 0);              // first symbol of the only length
  put16(&c.header, symbols);
  for (uint32_t s = 0; s < symbols; s++) {
    const uint32_t value = s < distinct.size() ? distinct[s] : 0;
    put8(&c.header, value & 0xFF);
    put8(&c.header, ((value >> 8) & 0xF) | 0xF0);  // right = 0xFFF: a leaf
    put8(&c.header, 0xFF);
  }
  if (symbols & 1) put8(&c.header, 0);

  for (uint64_t e = 0; e < entries; e++) {
    const uint64_t anchor = e * (1u << INDEX_BITS) + (1u << (INDEX_BITS - 1));
    put32(&c.index, uint32_t(anchor / perBlock));
    put16(&c.index, uint32_t(anchor % perBlock));
  }
  for (uint64_t b = 0; b < blocks + extra; b++)
    put16(&c.sizes, uint32_t((b + 1 < blocks || b >= blocks ? perBlock : n - b * perBlock) - 1));

  c.data.assign(blocks << BLOCK_SIZE_LOG2, 0);
  for (uint64_t i = 0; i < n; i++) {
    const uint64_t b = i / perBlock, bitPos = (b << (BLOCK_SIZE_LOG2 + 3)) + (i % perBlock) * uint64_t(bits);
    const uint32_t code = symbolOf[sub.values[i]];
    for (int k = 0; k < bits; k++)
      if (code >> (bits - 1 - k) & 1) c.data[(bitPos + k) / 8] |= char(0x80 >> ((bitPos + k) % 8));
  }
  return c;
}

}  // namespace

std::string build_table_file(const FixtureFile& f) {
  const bool split = f.flags & 1;
  const int sides = split ? 2 : 1;
  std::string out;
  put32(&out, tbMagic[f.kind]);
  put8(&out, f.flags);
  for (const FixtureGroup& g : f.groups) out.append(g.descriptor.begin(), g.descriptor.end());
  pad_to(&out, 2);

  std::vector<Coded> coded;
  for (const FixtureGroup& g : f.groups)
    for (int side = 0; side < sides; side++) coded.push_back(encode(g.side[side]));
  for (const Coded& c : coded) out += c.header;

  if (f.kind == TB_DTM && !(f.flags & 4))
    for (const FixtureGroup& g : f.groups)
      for (int side = 0; side < sides; side++)
        for (int m = 0; m < 2; m++) {
          put16(&out, uint32_t(g.maps[side][m].size()));
          for (uint16_t v : g.maps[side][m]) put16(&out, v);
        }

  for (const Coded& c : coded) out += c.index;
  for (const Coded& c : coded) out += c.sizes;
  for (const Coded& c : coded) {
    pad_to(&out, 64);
    out += c.data;
  }
  // Room for the bit reader's last refill, then the size registration expects.
  out.append(8, '\0');
  while (out.size() % 64 != 16) out.push_back(0);
  return out;
}
