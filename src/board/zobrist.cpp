/*
 * Draws the hash keys from one generator with a fixed seed, then builds the cuckoo tables from
 * them. The order of draws decides each key, so changing it changes them all. PseudoAttacks and
 * SquareBB must be filled before zob_init runs.
 */
#include "board/zobrist.h"

#include "board/bitboard.h"

Zobrist zob;
Key cuckoo[8192];
uint16_t cuckooMove[8192];

void prng_init(uint64_t* state, uint64_t seed) { *state = seed; }

// The state must not be zero, since shifts and XORs would keep it there.
uint64_t prng_rand(uint64_t* state) {
  uint64_t s = *state;
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  *state = s;
  return s * 0x2545F4914F6CDD1DULL;
}

int zob_init() {
  uint64_t rng;
  prng_init(&rng, 1070372);

  for (Color c = WHITE; c <= BLACK; c++)
    for (PieceType pt = PAWN; pt <= KING; pt++)
      for (Square s = 0; s < 64; s++) zob.psq[make_piece(c, pt)][s] = prng_rand(&rng);
  for (int f = 0; f < 8; f++) zob.enpassant[f] = prng_rand(&rng);
  for (int cr = 0; cr < 16; cr++) zob.castling[cr] = prng_rand(&rng);
  zob.side = prng_rand(&rng);
  zob.noPawns = prng_rand(&rng);

  // Cuckoo tables of reversible piece moves, filled by displacement between the two hash slots.
  for (int i = 0; i < 8192; i++) {
    cuckoo[i] = 0;
    cuckooMove[i] = 0;
  }
  int count = 0;
  for (Color c = WHITE; c <= BLACK; c++)
    for (PieceType pt = PAWN; pt <= KING; pt++) {
      Piece pc = make_piece(c, pt);
      for (Square s1 = 0; s1 < 64; s1++)
        for (Square s2 = s1 + 1; s2 < 64; s2++) {
          if (!(PseudoAttacks[pt][s1] & SquareBB[s2])) continue;
          uint16_t move = uint16_t(s1 * 64 + s2);
          Key key = zob.psq[pc][s1] ^ zob.psq[pc][s2] ^ zob.side;
          int i = cuckoo_h1(key);
          while (true) {
            Key k = cuckoo[i];
            cuckoo[i] = key;
            key = k;
            uint16_t m = cuckooMove[i];
            cuckooMove[i] = move;
            move = m;
            // A displaced move of 0 means the slot was free; s2 > s1 keeps real moves nonzero.
            if (!move) break;
            i = (i == cuckoo_h1(key)) ? cuckoo_h2(key) : cuckoo_h1(key);
          }
          count++;
        }
    }
  return count;
}
