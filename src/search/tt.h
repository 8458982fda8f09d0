// The transposition table: one shared hash table of search results, probed and written without locks.
#pragma once

#include <cstdint>

#include "board/relaxed.h"
#include "board/types.h"

constexpr int BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3;

// One remembered position. All search threads share the entries without locks: an entry may hold
// fields of two different stores, and readers treat every field as a hint.
struct TTEntry {
  uint16_t keyBits;     // low 16 bits of the key
  uint8_t storedDepth;  // depth - DEPTH_OFFSET; 0 = empty
  uint8_t genBound;     // generation (bits 3..7), pv flag (bit 2), bound (bits 0..1)
  uint16_t storedMove;
  int16_t storedValue;  // stored form (tt_value_in), or VALUE_NONE
  int16_t storedEval;   // static evaluation, or VALUE_NONE
};
static_assert(sizeof(TTEntry) == 10);

// Three entries and padding; two clusters share a cache line.
struct TTCluster {
  TTEntry entry[3];
  uint8_t padding[2];
};
static_assert(sizeof(TTCluster) == 32);

struct TranspositionTable {
  uint64_t clusterCount;  // MiB * 32768
  TTCluster* table;       // first cluster, aligned as asked for
  void* mem;              // start of the mapping, null when none
  uint64_t allocSize;     // length of the mapping in bytes
  uint8_t ttGeneration;   // multiple of 8, wraps after 32 searches
};

extern TranspositionTable TT;

constexpr uint64_t TT_CLEAR_SLICE_ALIGN = 2 * 1024 * 1024;

// The cluster of a key: the high half of the 128-bit product, so no division is needed.
inline TTCluster* tt_cluster(Key key) {
  return &TT.table[uint64_t((unsigned __int128)key * (unsigned __int128)TT.clusterCount >> 64)];
}
inline void tt_prefetch(Key key) { __builtin_prefetch(tt_cluster(key)); }

inline void tt_new_search() { TT.ttGeneration = uint8_t(TT.ttGeneration + 8); }

inline Move tt_move(const TTEntry* e) { return relaxed_load(e->storedMove); }
inline Value tt_value(const TTEntry* e) { return relaxed_load(e->storedValue); }
inline Value tt_eval(const TTEntry* e) { return relaxed_load(e->storedEval); }
inline Depth tt_depth(const TTEntry* e) { return Depth(relaxed_load(e->storedDepth)) + DEPTH_OFFSET; }
inline int tt_bound(const TTEntry* e) { return relaxed_load(e->genBound) & 3; }
inline bool tt_pv(const TTEntry* e) { return (relaxed_load(e->genBound) >> 2) & 1; }

// The entry holding the key (found = true), an empty entry, or the entry to overwrite.
TTEntry* tt_probe(Key key, bool* found);
void tt_store(TTEntry* e, Key key, Value value, bool pv, int bound, Depth depth, Move move, Value eval);

// Mate and tablebase scores are stored as distances from the node, not from the root.
inline Value tt_value_in(Value v, int ply) {
  return v >= VALUE_TB_WIN_IN_MAX_PLY ? v + ply : v <= VALUE_TB_LOSS_IN_MAX_PLY ? v - ply : v;
}

// A mate the fifty-move rule may prevent comes back as the best non-mate win (or loss).
inline Value tt_value_out(Value v, int ply, int rule50) {
  if (v == VALUE_NONE) return VALUE_NONE;
  if (v >= VALUE_TB_WIN_IN_MAX_PLY) {
    if (v >= VALUE_MATE_IN_MAX_PLY && VALUE_MATE - v > 99 - rule50) return VALUE_MATE_IN_MAX_PLY - 1;
    return v - ply;
  }
  if (v <= VALUE_TB_LOSS_IN_MAX_PLY) {
    if (v <= VALUE_MATED_IN_MAX_PLY && VALUE_MATE + v > 99 - rule50) return VALUE_MATED_IN_MAX_PLY + 1;
    return v + ply;
  }
  return v;
}

// Permille of the first 999 entries written or hit in the current search.
int tt_hashfull();

// Maps and clears a table of sizeMiB MiB, 2 MiB aligned when settings.largePages is set, in place of
// the old one. False, with the old table kept, when the memory cannot be mapped.
bool tt_allocate(uint64_t sizeMiB);
void tt_free();
// Zeroes the table with every pool thread, each its own 2 MiB-aligned slice.
void tt_clear();
void tt_clear_worker(int index);
// The byte range [start, end) of the table that thread index of n clears.
void tt_clear_slice(uint64_t tableBytes, int index, int n, uint64_t* start, uint64_t* end);
