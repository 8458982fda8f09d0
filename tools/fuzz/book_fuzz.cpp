// Fuzzes the opening-book loader and prober with arbitrary book files: a lookup of a key present
// in the file finds its first entry or nothing, never a wrong one, and a game that follows the
// book from the start position plays only legal moves.
#include <cstdio>
#include <cstring>

#include "board/position_alloc.h"
#include "book/book_file.h"
#include "book/polybook.h"
#include "fuzz_support.h"
#include "moves/movegen.h"

namespace {

constexpr int KEY_CHECKS = 32;  // entries whose keys are looked up
constexpr int BOOK_PLIES = 40;  // longest game followed in the book
constexpr const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void check_lookups(const PolyBook* book) {
  for (uint64_t i = 0; i < book->entryCount && i < KEY_CHECKS; i++) {
    const Key key = book_key_at(&book->map, i);
    const int64_t found = pb_find_key(book, key);
    if (found < 0) continue;  // an unsorted file may hide a key
    FUZZ_CHECK(uint64_t(found) < book->entryCount);
    FUZZ_CHECK(book_key_at(&book->map, uint64_t(found)) == key);
    FUZZ_CHECK(found == 0 || book_key_at(&book->map, uint64_t(found) - 1) != key);
  }
}

void follow_book(Position* pos, PolyBook* book) {
  pos->state = pos->stateStack + 4;
  pos_set(pos, StartFEN, false);
  (pos->state - 1)->moveListEnd = pos->moveBuffer;
  for (int ply = 0; ply < BOOK_PLIES; ply++) {
    const Move m = pb_probe(book, pos);
    if (!m) return;
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos, list);
    bool legal = false;
    for (ScoredMove* p = list; p < end; p++) legal |= p->move == m;
    FUZZ_CHECK(legal);
    do_move(pos, m, gives_check(pos, m));
    pos->gamePlies++;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Position* pos = position_new(BOOK_PLIES + 16, 1000);
  const std::string path = fuzz_write_file("book.bin", data, size);
  pb_seed_random(size);
  for (bool best : {true, false}) {
    pb_set_best_book_move(best);
    pb_init(&polybook, path.c_str());
    if (!polybook.enabled) return 0;
    check_lookups(&polybook);
    follow_book(pos, &polybook);
  }
  pb_free(&polybook);
  return 0;
}
