#include "compress.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace {

constexpr int MAX_SYMBOLS = 4095;       // 0xFFF marks a leaf in a symbol's pattern
constexpr int MAX_SYMBOL_VALUES = 256;  // a symbol's length is stored in a byte, minus one
constexpr uint32_t MIN_PAIR_COUNT = 8;  // a pair seen fewer times does not pay for its entry
constexpr int PAIRS_PER_PASS = 128;
constexpr int MAX_CODE_LENGTH = 32;           // what the decoder's bit buffer holds
constexpr uint32_t MAX_BLOCK_VALUES = 65536;  // block sizes are stored in 16 bits, minus one

struct Symbol {
  uint16_t left, right;  // right = 0xFFF: a leaf standing for the value `left`
  int values;
};

// Scratch tables indexed by a pair of symbols, kept per thread and cleared after use.
struct PairTables {
  std::vector<uint32_t> count = std::vector<uint32_t>(size_t(4096) * 4096);
  std::vector<uint16_t> pairTo = std::vector<uint16_t>(size_t(4096) * 4096, 0xFFFF);
};

PairTables& pair_tables() {
  thread_local PairTables t;
  return t;
}

// Replaces frequent adjacent pairs by new symbols, pass after pass, until none pays.
void pair_symbols(std::vector<uint16_t>* stream, std::vector<Symbol>* dict) {
  PairTables& pt = pair_tables();
  std::vector<uint32_t> touched;
  while (int(dict->size()) < MAX_SYMBOLS && stream->size() > 1) {
    const std::vector<uint16_t>& s = *stream;
    touched.clear();
    for (size_t i = 0; i + 1 < s.size(); i++) {
      const uint32_t key = uint32_t(s[i]) << 12 | s[i + 1];
      if (pt.count[key]++ == 0) touched.push_back(key);
    }
    std::vector<std::pair<uint32_t, uint32_t>> best;  // (count, key)
    for (uint32_t key : touched) {
      const uint32_t c = pt.count[key];
      pt.count[key] = 0;
      if (c < MIN_PAIR_COUNT) continue;
      if ((*dict)[key >> 12].values + (*dict)[key & 0xFFF].values > MAX_SYMBOL_VALUES) continue;
      best.emplace_back(c, key);
    }
    if (best.empty()) break;
    const size_t take = std::min<size_t>({best.size(), size_t(PAIRS_PER_PASS), size_t(MAX_SYMBOLS) - dict->size()});
    std::partial_sort(best.begin(), best.begin() + take, best.end(), std::greater<>());
    for (size_t k = 0; k < take; k++) {
      const uint32_t key = best[k].second;
      pt.pairTo[key] = uint16_t(dict->size());
      dict->push_back(
          Symbol{uint16_t(key >> 12), uint16_t(key & 0xFFF), (*dict)[key >> 12].values + (*dict)[key & 0xFFF].values});
    }
    std::vector<uint16_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
      if (i + 1 < s.size()) {
        const uint16_t to = pt.pairTo[uint32_t(s[i]) << 12 | s[i + 1]];
        if (to != 0xFFFF) {
          out.push_back(to);
          i += 2;
          continue;
        }
      }
      out.push_back(s[i++]);
    }
    for (size_t k = 0; k < take; k++) pt.pairTo[best[k].second] = 0xFFFF;
    *stream = std::move(out);
  }
}

// Huffman code lengths of the symbols that occur (0 for the others), at most MAX_CODE_LENGTH.
std::vector<int> code_lengths(std::vector<uint64_t> freq) {
  const int n = int(freq.size());
  std::vector<int> len(n, 0);
  int used = 0;
  for (uint64_t f : freq) used += f > 0;
  if (used == 1) {
    for (int i = 0; i < n; i++)
      if (freq[i]) len[i] = 1;
    return len;
  }
  for (;;) {
    // Nodes 0..n-1 are the symbols, then the merged ones; parent links give the depths.
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
    for (int i = 0; i < n; i++)
      if (freq[i]) heap.emplace(freq[i], i);
    int next = n;
    while (heap.size() > 1) {
      const auto [fa, a] = heap.top();
      heap.pop();
      const auto [fb, b] = heap.top();
      heap.pop();
      parent[a] = parent[b] = next;
      heap.emplace(fa + fb, next++);
    }
    int longest = 0;
    for (int i = 0; i < n; i++) {
      if (!freq[i]) continue;
      int d = 0;
      for (int x = i; parent[x] >= 0; x = parent[x]) d++;
      len[i] = d;
      longest = std::max(longest, d);
    }
    if (longest <= MAX_CODE_LENGTH) return len;
    for (uint64_t& f : freq)
      if (f) f = (f + 1) / 2;  // flatter frequencies give shorter longest codes
  }
}

void put_le16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void put_le32(std::vector<uint8_t>* out, uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

}  // namespace

CompressedSubtable compress_values(std::span<const uint16_t> values, bool noConstant) {
  CompressedSubtable out;
  // A free value repeats the one before as far as its bound allows, which keeps runs long; those
  // before the first exact value take that one.
  std::vector<uint16_t> v(values.begin(), values.end());
  uint16_t last = 0;
  for (uint16_t x : v)
    if (!is_bound(x)) {
      last = x;
      break;
    }
  bool same = true;
  for (uint16_t& x : v) {
    if (is_bound(x)) x = std::min<uint16_t>(last, bound_of(x));
    same &= x == v[0];
    last = x;
  }
  if (v.empty() || (same && !noConstant)) {
    out.constant = true;
    out.constantValue = v.empty() ? 0 : v[0];
    return out;
  }

  // Leaves, one per value that occurs.
  std::vector<Symbol> dict;
  std::vector<int> leafOf(4096, -1);
  for (uint16_t x : v) leafOf[x] = 0;
  for (int x = 0; x < 4096; x++)
    if (leafOf[x] == 0) {
      leafOf[x] = int(dict.size());
      dict.push_back(Symbol{uint16_t(x), 0xFFF, 1});
    }
  std::vector<uint16_t> stream(v.size());
  for (size_t i = 0; i < v.size(); i++) stream[i] = uint16_t(leafOf[v[i]]);
  pair_symbols(&stream, &dict);
  if (dict.size() < 2) dict.push_back(dict[0]);  // the decoder needs a symbol past a lone code

  // Canonical code: longer codes take the smaller symbol numbers.
  std::vector<uint64_t> freq(dict.size(), 0);
  for (uint16_t s : stream) freq[s]++;
  const std::vector<int> len = code_lengths(freq);
  int minLen = MAX_CODE_LENGTH, maxLen = 0;
  for (int l : len)
    if (l) minLen = std::min(minLen, l), maxLen = std::max(maxLen, l);
  std::vector<int> order(dict.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int la = len[a] ? len[a] : -1, lb = len[b] ? len[b] : -1;  // symbols without a code last
    return la > lb;
  });
  std::vector<int> newId(dict.size());
  for (size_t i = 0; i < order.size(); i++) newId[order[i]] = int(i);
  const int h = maxLen - minLen + 1;
  std::vector<uint32_t> count(h, 0), offset(h, 0), base(h, 0);
  for (int l : len)
    if (l) count[l - minLen]++;
  offset[h - 1] = 0;
  for (int i = h - 2; i >= 0; i--) offset[i] = offset[i + 1] + count[i + 1];
  base[h - 1] = 0;
  for (int i = h - 2; i >= 0; i--) base[i] = (base[i + 1] + count[i + 1]) >> 1;
  std::vector<uint32_t> code(dict.size(), 0);
  for (size_t s = 0; s < dict.size(); s++)
    if (len[s]) code[s] = base[len[s] - minLen] + uint32_t(newId[s]) - offset[len[s] - minLen];

  // Blocks: whole symbols, MSB first, at most 2^16 values each.
  const uint32_t blockBits = 8u << BLOCK_SIZE_LOG2;
  std::vector<uint32_t> blockValues;
  std::vector<uint64_t> blockStart;
  uint32_t bits = 0, inBlock = 0;
  uint64_t valuesBefore = 0;
  auto new_block = [&] {
    out.data.resize(out.data.size() + (size_t(1) << BLOCK_SIZE_LOG2), 0);
    blockStart.push_back(valuesBefore);
    blockValues.push_back(0);
    bits = 0;
    inBlock = 0;
  };
  new_block();
  for (uint16_t s : stream) {
    const int l = len[s];
    const uint32_t n = uint32_t(dict[s].values);
    if (bits + l > blockBits || inBlock + n > MAX_BLOCK_VALUES) new_block();
    uint8_t* block = out.data.data() + out.data.size() - (size_t(1) << BLOCK_SIZE_LOG2);
    for (int b = l - 1; b >= 0; b--, bits++)
      if (code[s] >> b & 1) block[bits >> 3] |= uint8_t(0x80 >> (bits & 7));
    inBlock += n;
    blockValues.back() = inBlock;
    valuesBefore += n;
  }
  const uint32_t numBlocks = uint32_t(blockValues.size());

  // Index: one anchor every 2^indexBits values, a few blocks apart.
  const uint64_t total = v.size();
  int indexBits = 1;
  while (indexBits < 17 && (uint64_t(1) << (indexBits + 1)) <= 16 * total / numBlocks) indexBits++;
  const uint64_t entries = (total + (uint64_t(1) << indexBits) - 1) >> indexBits;
  for (uint64_t i = 0; i < entries; i++) {
    const uint64_t anchor = (i << indexBits) + (uint64_t(1) << (indexBits - 1));
    uint32_t b;
    uint64_t pos;
    if (anchor < total) {
      b = uint32_t(std::upper_bound(blockStart.begin(), blockStart.end(), anchor) - blockStart.begin() - 1);
      pos = anchor - blockStart[b];
    } else if (anchor - blockStart.back() <= 0xFFFF) {
      b = numBlocks - 1;
      pos = anchor - blockStart.back();
    } else {
      b = numBlocks;  // the extra size entry after the last block
      pos = anchor - total;
    }
    put_le32(&out.index, b);
    put_le16(&out.index, uint32_t(pos));
  }
  for (uint32_t n : blockValues) put_le16(&out.sizes, n - 1);
  put_le16(&out.sizes, 0xFFFF);

  // Decoder header.
  std::vector<uint8_t>& hd = out.header;
  hd.push_back(0);
  hd.push_back(BLOCK_SIZE_LOG2);
  hd.push_back(uint8_t(indexBits));
  hd.push_back(1);  // one extra size entry
  put_le32(&hd, numBlocks);
  hd.push_back(uint8_t(maxLen));
  hd.push_back(uint8_t(minLen));
  for (int i = 0; i < h; i++) put_le16(&hd, offset[i]);
  put_le16(&hd, uint32_t(dict.size()));
  for (int id = 0; id < int(dict.size()); id++) {
    const Symbol& s = dict[order[id]];
    const uint32_t left = s.right == 0xFFF ? s.left : uint32_t(newId[s.left]);
    const uint32_t right = s.right == 0xFFF ? 0xFFF : uint32_t(newId[s.right]);
    hd.push_back(uint8_t(left));
    hd.push_back(uint8_t((left >> 8) | (right & 15) << 4));
    hd.push_back(uint8_t(right >> 4));
  }
  if (dict.size() & 1) hd.push_back(0);
  return out;
}
