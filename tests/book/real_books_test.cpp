#include <gtest/gtest.h>

#include <string>

#include "book/polybook.h"
#include "book_fixtures.h"

namespace {

class RealBook : public BookOptions {
 protected:
  // Opens a book of the shared data folder; false when it is not there.
  bool open_shared(PolyBook* book, const std::string& name) {
    std::string dir = shared_dir();
    if (dir.empty()) return false;
    std::string path = dir + "/data/books/" + name;
    if (access(path.c_str(), R_OK) != 0) return false;
    open_book(book, path);
    return book->enabled;
  }
};

TEST_F(RealBook, GnuchessStartPosition) {
  PolyBook book{};
  if (!open_shared(&book, "gnuchess.bin")) GTEST_SKIP() << "gnuchess.bin not found";
  EXPECT_EQ(book.entryCount, 180358u);

  PositionPtr pos = make_position(START_FEN);
  EXPECT_EQ(pb_probe(&book, pos.get()), pg_legal_move(pos.get(), "e2e4"));
  EXPECT_EQ(book_entry_at(&book.map, uint64_t(book.bestIndex)).weight, 12135);
  EXPECT_GT(book.entryMatches, 1u);

  // Drawn by weight, every answer is one of the start position's entries and a legal move.
  pb_set_best_book_move(false);
  int64_t first = book.firstIndex;
  for (int i = 0; i < 200; i++) {
    Move m = pb_probe(&book, pos.get());
    ASSERT_NE(m, MOVE_NONE);
    ASSERT_GE(book.randomIndex, first);
    ASSERT_LT(book.randomIndex, first + int64_t(book.entryMatches));
    uint16_t pg = book_entry_at(&book.map, uint64_t(book.randomIndex)).move;
    EXPECT_EQ(from_sq(m), (pg >> 6) & 63);
    EXPECT_EQ(to_sq(m), pg & 63);
  }
}

// Every key of the book is found at the first entry of its run.
TEST_F(RealBook, GnuchessEveryKeyIsFound) {
  PolyBook book{};
  if (!open_shared(&book, "gnuchess.bin")) GTEST_SKIP() << "gnuchess.bin not found";
  int64_t runStart = 0;
  for (uint64_t i = 0; i < book.entryCount; i++) {
    Key key = book_key_at(&book.map, i);
    if (i > 0 && key != book_key_at(&book.map, i - 1)) runStart = int64_t(i);
    ASSERT_EQ(pb_find_key(&book, key), runStart) << "entry " << i;
  }
}

// Following the book through a game: the book answers every move of a main line and its moves stay legal.
TEST_F(RealBook, GnuchessBookGameStaysLegal) {
  PolyBook book{};
  if (!open_shared(&book, "gnuchess.bin")) GTEST_SKIP() << "gnuchess.bin not found";
  PositionPtr pos = make_position(START_FEN);
  for (int ply = 0; ply < 12; ply++) {
    Move m = pb_probe(&book, pos.get());
    ASSERT_NE(m, MOVE_NONE) << "out of book at ply " << ply << ": " << fen_of(pos.get());
    ASSERT_TRUE(is_legal(pos.get(), m) && is_pseudo_legal(pos.get(), m));
    play_move(pos.get(), m);
  }
}

// The Lasker trap: the book holds Black's moves of 1. d4 d5 2. c4 e5 3. dxe5 d4 4. e3 Bb4+
// 5. Bd2 dxe3 6. Bxb4 exf2+ 7. Ke2 fxg1=N+, ending in the knight promotion.
TEST_F(RealBook, LaskerTrapPlaysTheUnderpromotion) {
  PolyBook book{};
  if (!open_shared(&book, "lasker-trap.bin")) GTEST_SKIP() << "lasker-trap.bin not found";
  EXPECT_EQ(book.entryCount, 7u);
  const char* white[] = {"d2d4", "c2c4", "d4e5", "e2e3", "c1d2", "d2b4", "e1e2"};
  const char* black[] = {"d7d5", "e7e5", "d5d4", "f8b4", "d4e3", "e3f2", "f2g1n"};
  PositionPtr pos = make_position(START_FEN);
  EXPECT_EQ(pb_probe(&book, pos.get()), MOVE_NONE);  // White's moves are not in it
  for (int i = 0; i < 7; i++) {
    play_moves(pos.get(), {white[i]});
    Move m = pb_probe(&book, pos.get());
    ASSERT_EQ(m, pg_legal_move(pos.get(), black[i])) << "move " << i + 1;
    play_move(pos.get(), m);
  }
  EXPECT_EQ(piece_on(pos.get(), SQ_G1), B_KNIGHT);
}

}  // namespace
