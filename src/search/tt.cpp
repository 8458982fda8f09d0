#include "search/tt.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/options_table.h"
#include "search/threads.h"

TranspositionTable TT;

TTEntry* tt_probe(Key key, bool* found) {
  TTEntry* tte = tt_cluster(key)->entry;
  uint16_t key16 = uint16_t(key);
  const uint8_t generation = TT.ttGeneration;

  // The position itself or an empty slot: an empty slot ends the scan, as nothing lies beyond it.
  for (int i = 0; i < 3; i++) {
    const uint8_t depth = relaxed_load(tte[i].storedDepth);
    if (relaxed_load(tte[i].keyBits) == key16 || !depth) {
      relaxed_store(tte[i].genBound, uint8_t(generation | (relaxed_load(tte[i].genBound) & 7)));
      *found = depth != 0;
      return &tte[i];
    }
  }

  // Replace the least worthy entry: shallow and old entries go first, the earliest on a tie.
  // 263 = 256 + 7 keeps the pv and bound bits from borrowing into the age.
  int worth[3];
  for (int i = 0; i < 3; i++)
    worth[i] =
        int(relaxed_load(tte[i].storedDepth)) - ((263 + int(generation) - int(relaxed_load(tte[i].genBound))) & 0xF8);
  int replace = 0;
  for (int i = 1; i < 3; i++)
    if (worth[i] < worth[replace]) replace = i;
  *found = false;
  return &tte[replace];
}

void tt_store(TTEntry* e, Key key, Value value, bool pv, int bound, Depth depth, Move move, Value eval) {
  const uint16_t key16 = uint16_t(key);
  const uint16_t oldKey = relaxed_load(e->keyBits);

  // Keep the old move of the same position when no new one is known.
  if (move || key16 != oldKey) relaxed_store(e->storedMove, uint16_t(move));

  // A shallower non-exact result of the same position does not displace a deeper one.
  if (key16 != oldKey || bound == BOUND_EXACT || depth - DEPTH_OFFSET > int(relaxed_load(e->storedDepth)) - 4) {
    relaxed_store(e->keyBits, key16);
    relaxed_store(e->storedDepth, uint8_t(depth - DEPTH_OFFSET));
    relaxed_store(e->genBound, uint8_t(TT.ttGeneration | (int(pv) << 2) | bound));
    relaxed_store(e->storedValue, int16_t(value));
    relaxed_store(e->storedEval, int16_t(eval));
  }
}

int tt_hashfull() {
  int count = 0;
  for (int i = 0; i < 333; i++)
    for (const TTEntry& e : TT.table[i].entry)
      if (relaxed_load(e.storedDepth) && (relaxed_load(e.genBound) & 0xF8) == TT.ttGeneration) count++;
  return count * 1000 / 999;
}

bool tt_allocate(uint64_t sizeMiB) {
  uint64_t bytes = sizeMiB << 20;
  uint64_t align = settings.largePages ? TT_CLEAR_SLICE_ALIGN : 1;
  uint64_t length = bytes + align - 1;

  // The new table is mapped before the old one goes, so a size that cannot be had costs nothing.
  void* mem = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return false;
  tt_free();
  TT.mem = mem;
  TT.allocSize = length;
  TT.clusterCount = sizeMiB * 32768;
  TT.table = reinterpret_cast<TTCluster*>((reinterpret_cast<uintptr_t>(mem) + align - 1) & ~uintptr_t(align - 1));

  // Ask for transparent huge pages on the aligned part; the table works the same without them.
  if (settings.largePages) madvise(TT.table, bytes, MADV_HUGEPAGE);

  tt_clear();
  return true;
}

void tt_free() {
  if (TT.mem) munmap(TT.mem, TT.allocSize);
  TT.mem = nullptr;
  TT.table = nullptr;
  TT.allocSize = 0;
  TT.clusterCount = 0;
}

void tt_clear_slice(uint64_t tableBytes, int index, int n, uint64_t* start, uint64_t* end) {
  uint64_t slice = (tableBytes + uint64_t(n) - 1) / uint64_t(n);
  slice = (slice + TT_CLEAR_SLICE_ALIGN - 1) & ~(TT_CLEAR_SLICE_ALIGN - 1);
  uint64_t s = uint64_t(index) * slice, e = s + slice;
  *start = s < tableBytes ? s : tableBytes;
  *end = e < tableBytes ? e : tableBytes;
}

void tt_clear_worker(int index) {
  uint64_t start, end;
  tt_clear_slice(TT.clusterCount * sizeof(TTCluster), index, Threads.numThreads, &start, &end);
  if (end > start) std::memset(reinterpret_cast<char*>(TT.table) + start, 0, end - start);
}

void tt_clear() {
  if (!TT.table) return;

  // Hand every thread its slice first, then wait for all, so the slices are zeroed in parallel.
  for (int i = 0; i < Threads.numThreads; i++) thread_wake_up(Threads.pos[i], THREAD_CLEAR);
  for (int i = 0; i < Threads.numThreads; i++) thread_wait_until_sleeping(Threads.pos[i]);
}
