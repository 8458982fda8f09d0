/*
 * Tries candidate orders of a sub-table's index digits and keeps the one whose values compress
 * smallest. The descriptor's own order is read first and acts as the baseline; each candidate is
 * laid out, scored by compressing a sample, and only the winner is written to the whole array.
 * Scoring and rewriting both go through a remapping that takes an index apart with one layout's
 * factors and puts it together with another's. That works only while both layouts list the same
 * groups in the same sequence.
 */
#include "digit_order.h"

#include <algorithm>

#include "compress.h"
#include "tablebases/tb_index.h"

namespace {

constexpr uint64_t SAMPLE_VALUES = uint64_t(1) << 22;  // values compressed to compare two orders
constexpr uint64_t SAMPLE_SLICES = 64;                 // contiguous runs they are taken in

// The index as mixed-radix digits, one per piece group in list order.
struct Digits {
  int n = 0;
  uint64_t factor[7], radix[7];
};

Digits digits_of(const TBSubtable& st, int pieces, uint64_t size) {
  Digits d;
  for (int k = 0; k < pieces; k += st.groupSize[k]) d.factor[d.n++] = st.factor[k];
  for (int i = 0; i < d.n; i++) {
    // A digit runs until the next larger factor takes over, and the topmost one until size. With
    // size 120 and factors 60, 1 and 10 the radices are 2, 10 and 6.
    uint64_t next = size;
    for (int j = 0; j < d.n; j++)
      if (d.factor[j] > d.factor[i]) next = std::min(next, d.factor[j]);
    d.radix[i] = next / d.factor[i];
  }
  return d;
}

// The index in one order of the position at index idx of another.
uint64_t remap(uint64_t idx, const Digits& from, const Digits& to) {
  uint64_t r = 0;
  for (int i = 0; i < from.n; i++) r += idx / from.factor[i] % from.radix[i] * to.factor[i];
  return r;
}

}  // namespace

std::string with_digit_order(std::string desc, int shift, DigitOrder o, bool morePawns) {
  const auto set = [&](size_t byte, uint8_t v) {
    // Only the nibble of this side changes, as the other side's order shares the byte: 0x31 with
    // shift 4 and v 2 becomes 0x21.
    desc[byte] = char((uint8_t(desc[byte]) & ~(15 << shift)) | v << shift);
  };
  set(0, o.order);
  if (morePawns) set(1, o.order2);
  return desc;
}

DigitOrder best_digit_order(std::vector<uint16_t>* values, const TBEntryHeader* e, const std::string& desc, int shift,
                            int group, TBEncoding enc, bool morePawns) {
  const auto layout = [&](DigitOrder o, TBSubtable* st) {
    const std::string d = with_digit_order(desc, shift, o, morePawns);
    return init_enc_info(st, e, reinterpret_cast<const uint8_t*>(d.data()), shift, group, enc);
  };
  DigitOrder given;
  given.order = uint8_t(desc[0] >> shift) & 15;
  if (morePawns) given.order2 = uint8_t(desc[1] >> shift) & 15;
  TBSubtable base;
  const uint64_t n = layout(given, &base);
  // Without a layout that matches the array, remapped indices could fall outside it, so the values
  // stay as they are.
  if (n != values->size() || n == 0) return given;
  const Digits from = digits_of(base, e->numPieces, n);

  // The sample of an order's values: all of them, or evenly spread slices.
  const uint64_t slice = std::min(n, SAMPLE_VALUES) / SAMPLE_SLICES + 1;
  const auto sample_bytes = [&](const Digits& to) {
    std::vector<uint16_t> s;
    const uint64_t step = n <= SAMPLE_VALUES ? n : n / SAMPLE_SLICES;
    for (uint64_t start = 0; start < n; start += step)
      for (uint64_t j = start; j < std::min(n, n <= SAMPLE_VALUES ? n : start + slice); j++)
        s.push_back((*values)[remap(j, to, from)]);
    return compress_values(s).bytes();
  };

  DigitOrder best = given;
  Digits bestDigits = from;
  uint64_t bestBytes = sample_bytes(from);
  for (uint8_t o = 0; o < from.n; o++)
    for (uint8_t o2 = morePawns ? 0 : 15; o2 < (morePawns ? from.n : 16); o2++) {
      const DigitOrder c{o, o2};
      if ((morePawns && o2 == o) || (o == given.order && o2 == given.order2)) continue;
      TBSubtable st;
      if (layout(c, &st) != n) continue;
      const Digits to = digits_of(st, e->numPieces, n);
      const uint64_t bytes = sample_bytes(to);
      // Strictly smaller, so a tie keeps the earlier order and the given one wins against equals.
      if (bytes < bestBytes) best = c, bestDigits = to, bestBytes = bytes;
    }
  if (best.order == given.order && best.order2 == given.order2) return given;
  std::vector<uint16_t> out(n);
  // j counts in the new order and is mapped back to where its value stands now. A second array is
  // needed because writing in place would overwrite values not yet read.
  for (uint64_t j = 0; j < n; j++) out[j] = (*values)[remap(j, bestDigits, from)];
  *values = std::move(out);
  return best;
}
