#include "book/polybook.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "book/polyglot_key.h"
#include "moves/movegen.h"

PolyBook polybook, polybook2;

static bool useBestBookMove = true;
static int maxBookDepth = 255;
static uint64_t sr;  // state of the weighted-choice generator
static bool initialised;

static void xorshift(uint64_t* s) {
  *s ^= *s >> 12;
  *s ^= *s << 25;
  *s ^= *s >> 27;
}

static void print_info(const char* text, const char* path) {
  flockfile(stdout);
  std::printf("info string %s%s\n", text, path);
  std::fflush(stdout);
  funlockfile(stdout);
}

void pb_seed_random(uint64_t seed) {
  // Xorshift never leaves the all-zero state, so that seed is replaced.
  sr = seed ? seed : 1070372;
  initialised = true;
}

void pb_set_best_book_move(bool best) { useBestBookMove = best; }
// The option's range is 1-255; anything outside is held to it.
void pb_set_book_depth(int depth) { maxBookDepth = depth < 1 ? 1 : depth > 255 ? 255 : depth; }

void pb_init(PolyBook* book, const char* path) {
  if (!initialised) {
    uint64_t s = uint64_t(std::time(nullptr));
    for (int i = 0; i < 10; i++) xorshift(&s);
    pb_seed_random(s);
  }

  if (!path || !*path || !std::strcmp(path, "<empty>")) {
    book->enabled = false;
    return;
  }

  // A trailing partial entry is ignored; a file without one whole entry is no book.
  book->entryCount = 0;
  if (book_mapping_open(&book->map, path) && book->map.length < BOOK_ENTRY_SIZE) book_mapping_close(&book->map);
  if (!book->map.data) {
    book->enabled = false;
    print_info("Could not open ", path);
    return;
  }
  // A new file starts with fresh game counters: the old file's misses say nothing about this one.
  book->entryCount = book->map.length / BOOK_ENTRY_SIZE;
  book->movesFromBook = book->missCount = 0;
  book->firstIndex = -1;
  book->lastOccupancy = 0;
  book->lastPieceCount = 0;
  book->enabled = true;
  book->inBook = true;
  print_info("Book loaded: ", path);
}

void pb_free(PolyBook* book) {
  book_mapping_close(&book->map);
  book->entryCount = 0;
  book->enabled = false;
}

void pb_free() {
  pb_free(&polybook);
  pb_free(&polybook2);
}

// The first entry with the key, or -1. The search narrows by halves to a window of at most eight
// entries and scans it; in an unsorted file it may miss, but it never reads outside the file.
int64_t pb_find_key(const PolyBook* book, Key key) {
  uint64_t lo = 0, hi = book->entryCount;
  while (hi - lo > 8) {
    uint64_t mid = (lo + hi) / 2;
    Key k = book_key_at(&book->map, mid);
    if (k < key)
      lo = mid;
    else if (k > key)
      hi = mid;
    else {
      lo = mid >= 4 ? mid - 4 : 0;
      hi = mid + 4 < book->entryCount ? mid + 4 : book->entryCount;
    }
  }
  for (uint64_t i = lo; i < hi; i++)
    if (book_key_at(&book->map, i) == key) {
      while (i > 0 && book_key_at(&book->map, i - 1) == key) i--;
      return int64_t(i);
    }
  return -1;
}

// The legal move of the position that a Polyglot move stands for, or MOVE_NONE. Castling is written
// as the king taking its own rook, which is how our castling moves are encoded too; en passant has
// no mark of its own. A promotion must name its piece and a plain move must not promote.
static Move convert_move(const Position* pos, uint16_t pgMove) {
  Square to = pgMove & 0x3F, from = (pgMove >> 6) & 0x3F;
  int promo = (pgMove >> 12) & 7;
  if (promo > 4) return MOVE_NONE;

  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  for (ScoredMove* sm = list; sm < end; sm++) {
    Move m = sm->move;
    if (from_sq(m) != from || to_sq(m) != to) continue;
    if (promo ? type_of_move(m) == PROMOTION && promotion_type(m) == promo + 1 : type_of_move(m) != PROMOTION) return m;
  }
  return MOVE_NONE;
}

// Fifty-move rule (unless the side to move is checkmated) or a repetition within the window.
static bool drawn_by_rule(const Position* pos) {
  const PlyState* st = pos->state;
  if (st->halfmoveClock >= 100 && (!st->checkers || has_evasion(pos))) return true;
  for (int d = 4; d <= st->repetitionWindow && st - d >= pos->stateStack; d += 2)
    if ((st - d)->key == st->key) return true;
  return false;
}

static bool drawn_after(Position* pos, Move m) {
  do_move(pos, m, gives_check(pos, m));
  bool drawn = drawn_by_rule(pos);
  undo_move(pos, m);
  return drawn;
}

// New game: an unchanged occupancy, a jump of more than six squares, a gain of pieces or the loss
// of more than two since the previous probe. A new game puts the book back in play.
static void detect_new_game(PolyBook* book, const Position* pos) {
  book->occupancy = pieces(pos);
  book->pieceCount = popcount(book->occupancy);
  if (book->occupancy == book->lastOccupancy || popcount(book->occupancy ^ book->lastOccupancy) > 6 ||
      book->pieceCount > book->lastPieceCount || book->pieceCount < book->lastPieceCount - 2) {
    book->movesFromBook = 0;
    book->inBook = true;
  }
  book->lastOccupancy = book->occupancy;
  book->lastPieceCount = book->pieceCount;
}

Move pb_probe(PolyBook* book, Position* pos) {
  if (!book->enabled) return MOVE_NONE;

  detect_new_game(book, pos);
  if (!book->inBook || book->movesFromBook >= uint32_t(maxBookDepth)) return MOVE_NONE;

  // Look the position up; the fifth miss takes the book out of this game.
  Key key = polyglot_key(pos);
  int64_t first = pb_find_key(book, key);
  book->firstIndex = first;
  if (first < 0) {
    if (book->missCount++ == 4) {
      book->inBook = false;
      book->missCount = book->movesFromBook = 0;
    }
    return MOVE_NONE;
  }

  // Gather the key's entries: their number, total weight and the first of the highest weight.
  book->entryMatches = 0;
  book->weightSum = 0;
  book->bestIndex = first;
  uint16_t bestWeight = 0;
  for (uint64_t i = uint64_t(first); i < book->entryCount && book_key_at(&book->map, i) == key; i++) {
    uint16_t w = book_entry_at(&book->map, i).weight;
    book->entryMatches++;
    book->weightSum += w;
    if (w > bestWeight) bestWeight = w, book->bestIndex = int64_t(i);
  }

  // Draw an entry with probability proportional to its weight; with no weight at all, the first one.
  xorshift(&sr);
  book->randomIndex = book->bestIndex;
  if (book->weightSum) {
    uint64_t r = (sr * 0x2545F4914F6CDD1DULL) % book->weightSum, cumulative = 0;
    for (int64_t i = first; i < first + int64_t(book->entryMatches); i++) {
      cumulative += book_entry_at(&book->map, uint64_t(i)).weight;
      if (cumulative > r) {
        book->randomIndex = i;
        break;
      }
    }
  }

  book->movesFromBook++;
  int64_t chosen = useBestBookMove ? book->bestIndex : book->randomIndex;
  Move move = convert_move(pos, book_entry_at(&book->map, uint64_t(chosen)).move);
  if (!move) return MOVE_NONE;

  // Draw avoidance: from a position already drawn by rule, a move that keeps the draw gives way to
  // another entry of the key (the first, or the second when the first was chosen), if that one escapes.
  if (book->entryMatches == 1 || !drawn_by_rule(pos) || !drawn_after(pos, move)) return move;
  int64_t alternative = chosen == first ? first + 1 : first;
  Move other = convert_move(pos, book_entry_at(&book->map, uint64_t(alternative)).move);
  if (!other || drawn_after(pos, other)) return MOVE_NONE;
  return other;
}

Move pb_book_move(Position* pos) {
  Move m = pb_probe(&polybook, pos);
  return m ? m : pb_probe(&polybook2, pos);
}
