// Polyglot opening books: the two books of the options BookFile and BookFile2 and the move choice.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "book/book_file.h"

struct PolyBook {
  uint64_t entryCount;     // whole 16-byte entries in the file
  BookMapping map;         // the file's entries, mapped read-only; empty when absent
  uint32_t movesFromBook;  // book moves given in the current game
  int64_t firstIndex;      // first entry of the last probed key, -1 none
  uint32_t entryMatches;   // entries of that key
  int64_t bestIndex;       // first entry of the highest weight
  int64_t randomIndex;     // entry drawn by weight
  uint64_t weightSum;      // total weight of the key's entries
  Bitboard lastOccupancy, occupancy;
  int32_t lastPieceCount, pieceCount;
  uint32_t missCount;  // probes without an entry since the counter last ran out
  bool enabled;        // a book file is mapped and in use
  bool inBook;         // the current game may still be followed in this book
};

extern PolyBook polybook, polybook2;

// Opens the book file at path ("" or "<empty>" disables the book) and reports the outcome as
// "info string Book loaded: <path>" or "info string Could not open <path>".
void pb_init(PolyBook* book, const char* path);
// Unmaps one book and marks it absent; pb_free() does so for both books.
void pb_free(PolyBook* book);
void pb_free();
// A book move for the root position (with its game history on the state stack), or MOVE_NONE.
Move pb_probe(PolyBook* book, Position* pos);
// The move of the first book, else of the second: the second is consulted only when the first has none.
Move pb_book_move(Position* pos);
// Index of the first entry with the key, or -1. An unsorted file may hide a key, but is never read out of bounds.
int64_t pb_find_key(const PolyBook* book, Key key);

void pb_set_best_book_move(bool best);
void pb_set_book_depth(int depth);
// Restarts the weighted-choice generator from a fixed state (reproducible draws).
void pb_seed_random(uint64_t seed);
