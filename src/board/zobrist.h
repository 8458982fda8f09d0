// Zobrist keys, the cuckoo tables of reversible moves and the key generator.
#pragma once

#include "board/types.h"

struct Zobrist {
  Key psq[16][64];   // [piece][square]
  Key enpassant[8];  // [file]
  Key castling[16];  // [castling rights]
  Key side;
  Key noPawns;
};

extern Zobrist zob;
extern Key cuckoo[8192];
extern uint16_t cuckooMove[8192];

inline int cuckoo_h1(Key k) { return int(k & 0x1FFF); }
inline int cuckoo_h2(Key k) { return int((k >> 16) & 0x1FFF); }

void prng_init(uint64_t* state, uint64_t seed);
uint64_t prng_rand(uint64_t* state);

// Returns the number of cuckoo insertions (3668).
int zob_init();
