#include "book/polybook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixtures.h"

namespace {

using BookInit = BookOptions;

// What pb_init prints and whether the book is then in use.
TEST_F(BookInit, ReportsLoadedAndUnopenableFiles) {
  BookTempDir dir;
  std::string good = dir.write_book("good.bin", {{1, 0, 1}, {2, 0, 1}}, true, std::string(5, '\0'));
  std::string empty = dir.write("empty.bin", "");
  std::string tiny = dir.write("tiny.bin", std::string(15, 'x'));
  struct Case {
    std::string path;
    std::string output;
    bool enabled;
    uint64_t entries;
  } cases[] = {
      {good, "info string Book loaded: " + good + "\n", true, 2},  // the 5 trailing bytes are no entry
      {"<empty>", "", false, 0},
      {"", "", false, 0},
      {dir.path() + "/missing.bin", "info string Could not open " + dir.path() + "/missing.bin\n", false, 0},
      {empty, "info string Could not open " + empty + "\n", false, 0},
      {tiny, "info string Could not open " + tiny + "\n", false, 0},
      {dir.path(), "info string Could not open " + dir.path() + "\n", false, 0},
  };
  for (const Case& c : cases) {
    PolyBook book{};
    testing::internal::CaptureStdout();
    pb_init(&book, c.path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.path;
    EXPECT_EQ(book.enabled, c.enabled) << c.path;
    EXPECT_EQ(book.entryCount, c.entries) << c.path;
  }
}

// "<empty>" after a loaded book stops the book; a later file takes its place.
TEST_F(BookInit, EmptyNameDisablesAndANewFileReplaces) {
  BookTempDir dir;
  PositionPtr pos = make_position(START_FEN);
  Key start = polyglot_key(pos.get());
  std::string e4 = dir.write_book("e4.bin", {{start, pg_move("e2e4"), 1}});
  std::string d4 = dir.write_book("d4.bin", {{start, pg_move("d2d4"), 1}});
  PolyBook book{};
  open_book(&book, e4);
  EXPECT_EQ(pb_probe(&book, pos.get()), pg_legal_move(pos.get(), "e2e4"));
  open_book(&book, "<empty>");
  EXPECT_EQ(pb_probe(&book, pos.get()), MOVE_NONE);
  open_book(&book, d4);
  EXPECT_EQ(pb_probe(&book, pos.get()), pg_legal_move(pos.get(), "d2d4"));
  pb_free(&book);
  EXPECT_FALSE(book.enabled);
  EXPECT_EQ(book.map.data, nullptr);
  EXPECT_EQ(pb_probe(&book, pos.get()), MOVE_NONE);
}

// Binary search over runs of equal keys of many lengths: it finds the first entry of each run and
// nothing for keys between, below or above them.
TEST(BookLookup, FindsFirstEntryOfEveryRun) {
  const std::vector<int> runs[] = {
      {1}, {3}, {9}, {8, 1}, {1, 50, 3, 1, 200, 9, 17}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
  for (const std::vector<int>& lengths : runs) {
    std::vector<RawEntry> entries;
    std::vector<int64_t> firsts;
    for (size_t r = 0; r < lengths.size(); r++) {
      firsts.push_back(int64_t(entries.size()));
      for (int i = 0; i < lengths[r]; i++) entries.push_back({Key(100 * (r + 1)), uint16_t(i), 1});
    }
    BookTempDir dir;
    PolyBook book{};
    open_book(&book, dir.write_book("runs.bin", entries));
    for (size_t r = 0; r < lengths.size(); r++) {
      EXPECT_EQ(pb_find_key(&book, Key(100 * (r + 1))), firsts[r]) << "run " << r;
      EXPECT_EQ(pb_find_key(&book, Key(100 * (r + 1) + 50)), -1);
    }
    EXPECT_EQ(pb_find_key(&book, 0), -1);
    EXPECT_EQ(pb_find_key(&book, ~Key(0)), -1);
  }
}

class BookProbe : public BookOptions {
 protected:
  BookTempDir dir;

  // A book whose start-position entries carry the given moves and weights, in file order.
  std::string start_book(const std::vector<std::pair<const char*, int>>& moves) {
    Key start = polyglot_key(make_position(START_FEN).get());
    std::vector<RawEntry> entries = {{start - 1, pg_move("a2a3"), 5}, {start + 1, pg_move("a2a3"), 5}};
    for (auto [text, weight] : moves) entries.push_back({start, pg_move(text), uint16_t(weight)});
    return dir.write_book("start.bin", entries);
  }
};

// BestBookMove plays the first entry of the highest weight, weight 0 included.
TEST_F(BookProbe, BestMoveIsFirstOfHighestWeight) {
  struct Case {
    std::vector<std::pair<const char*, int>> entries;
    const char* expected;
  } cases[] = {
      {{{"e2e4", 10}, {"d2d4", 30}}, "d2d4"},
      {{{"e2e4", 30}, {"d2d4", 10}}, "e2e4"},
      {{{"e2e4", 20}, {"d2d4", 30}, {"g1f3", 30}}, "d2d4"},
      {{{"e2e4", 0}, {"d2d4", 0}}, "e2e4"},
      {{{"c2c4", 1}}, "c2c4"},
  };
  for (const Case& c : cases) {
    PositionPtr pos = make_position(START_FEN);
    PolyBook book{};
    open_book(&book, start_book(c.entries));
    for (int i = 0; i < 3; i++) EXPECT_EQ(pb_probe(&book, pos.get()), pg_legal_move(pos.get(), c.expected)) << c.expected;
    EXPECT_EQ(book.entryMatches, c.entries.size());
  }
}

// Without BestBookMove each entry is drawn with probability weight / total; entries of weight 0
// never are, unless every weight is 0 (then the first entry is played).
TEST_F(BookProbe, RandomChoiceFollowsWeights) {
  struct Case {
    std::vector<std::pair<const char*, int>> entries;
    std::vector<double> expected;
  } cases[] = {
      {{{"e2e4", 10}, {"d2d4", 30}}, {0.25, 0.75}},
      {{{"e2e4", 1}, {"d2d4", 2}, {"g1f3", 5}}, {0.125, 0.25, 0.625}},
      {{{"e2e4", 0}, {"d2d4", 5}, {"g1f3", 5}}, {0.0, 0.5, 0.5}},
      {{{"e2e4", 0}, {"d2d4", 0}}, {1.0, 0.0}},
      {{{"e2e4", 65535}, {"d2d4", 65535}}, {0.5, 0.5}},
  };
  pb_set_best_book_move(false);
  pb_seed_random(0x9E3779B97F4A7C15ULL);
  const int probes = 8000;
  for (const Case& c : cases) {
    PositionPtr pos = make_position(START_FEN);
    PolyBook book{};
    open_book(&book, start_book(c.entries));
    std::vector<int> counts(c.entries.size());
    for (int i = 0; i < probes; i++) {
      Move m = pb_probe(&book, pos.get());  // the same position again counts as a new game
      size_t k = 0;
      while (k < c.entries.size() && pg_legal_move(pos.get(), c.entries[k].first) != m) k++;
      ASSERT_LT(k, c.entries.size()) << "not a book move";
      counts[k]++;
    }
    for (size_t k = 0; k < counts.size(); k++)
      EXPECT_NEAR(double(counts[k]) / probes, c.expected[k], 0.025) << c.entries[k].first;
  }
}

// Polyglot moves become the engine's moves: castling as king takes rook, en passant, promotions by
// piece; anything that is not a legal move gives no book move.
TEST_F(BookProbe, ConvertsMovesAndRejectsUnsoundOnes) {
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* castleBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
  const char* enPassant = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
  const char* promo = "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1";
  struct Case {
    const char* fen;
    bool chess960;
    uint16_t move;
    Move expected;
  } cases[] = {
      {castle, false, pg_move("e1h1"), make_special(CASTLING, SQ_E1, SQ_H1)},
      {castle, false, pg_move("e1a1"), make_special(CASTLING, SQ_E1, SQ_A1)},
      {castleBlack, false, pg_move("e8h8"), make_special(CASTLING, 60, SQ_H8)},
      {castleBlack, false, pg_move("e8a8"), make_special(CASTLING, 60, SQ_A8)},
      {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", true, pg_move("e1f1"), make_special(CASTLING, SQ_E1, SQ_F1)},
      {enPassant, false, pg_move("e5f6"), make_special(EN_PASSANT, 36, 45)},
      {promo, false, pg_move("a7a8n"), make_promotion(48, SQ_A8, KNIGHT)},
      {promo, false, pg_move("a7a8b"), make_promotion(48, SQ_A8, BISHOP)},
      {promo, false, pg_move("a7a8r"), make_promotion(48, SQ_A8, ROOK)},
      {promo, false, pg_move("a7a8q"), make_promotion(48, SQ_A8, QUEEN)},
      {promo, false, pg_move("a7b8q"), make_promotion(48, 57, QUEEN)},
      {START_FEN, false, pg_move("g1f3"), make_move(SQ_G1, 21)},
      // Not sound: illegal, from an empty square, a promotion piece on a plain move or none on a
      // promotion, an undefined promotion code, castling without the right, a pinned piece moving.
      {START_FEN, false, pg_move("e2e5"), MOVE_NONE},
      {START_FEN, false, pg_move("e3e4"), MOVE_NONE},
      {START_FEN, false, pg_move("e2e4q"), MOVE_NONE},
      {promo, false, pg_move("a7a8"), MOVE_NONE},
      {promo, false, uint16_t(pg_move("a7a8") | (5 << 12)), MOVE_NONE},
      {promo, false, uint16_t(pg_move("a7a8") | (7 << 12)), MOVE_NONE},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, pg_move("e1h1"), MOVE_NONE},
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", false, pg_move("e2c3"), MOVE_NONE},
      {enPassant, false, pg_move("e5e6q"), MOVE_NONE},
      {enPassant, false, pg_move("e5d6"), MOVE_NONE},  // d6 is not the en-passant square
  };
  for (const Case& c : cases) {
    PositionPtr pos = make_position(c.fen, c.chess960);
    std::string before = fen_of(pos.get());
    PolyBook book{};
    open_book(&book, dir.write_book("convert.bin", {{polyglot_key(pos.get()), c.move, 1}}));
    EXPECT_EQ(pb_probe(&book, pos.get()), c.expected) << c.fen << " move " << c.move;
    EXPECT_EQ(fen_of(pos.get()), before);
  }
}

// A game line through a small book: g1f3 is answered by the book after 1. e4 e5, and so on.
class BookGame : public BookProbe {
 protected:
  std::string line_book() {
    return dir.write_book("line.bin",
                          {{key_after_moves(START_FEN, {}), pg_move("e2e4"), 1},
                           {key_after_moves(START_FEN, {"e2e4", "e7e5"}), pg_move("g1f3"), 1},
                           {key_after_moves(START_FEN, {"e2e4", "e7e5", "g1f3", "b8c6"}), pg_move("f1b5"), 1}});
  }
  // Probes at the start, after 1. e4 e5 and after 2. Nf3 Nc6, then at the start again.
  std::vector<Move> probe_line(PolyBook* book) {
    std::vector<Move> got;
    PositionPtr pos = make_position(START_FEN);
    got.push_back(pb_probe(book, pos.get()));
    play_moves(pos.get(), {"e2e4", "e7e5"});
    got.push_back(pb_probe(book, pos.get()));
    play_moves(pos.get(), {"g1f3", "b8c6"});
    got.push_back(pb_probe(book, pos.get()));
    got.push_back(pb_probe(book, make_position(START_FEN).get()));  // eight squares changed: a new game
    return got;
  }
};

TEST_F(BookGame, BookDepthLimitsMovesPerGame) {
  Move e4 = make_move(12, 28), nf3 = make_move(SQ_G1, 21), bb5 = make_move(SQ_F1, 33);
  const std::pair<int, std::vector<Move>> cases[] = {
      {255, {e4, nf3, bb5, e4}},
      {3, {e4, nf3, bb5, e4}},
      {2, {e4, nf3, MOVE_NONE, e4}},
      {1, {e4, MOVE_NONE, MOVE_NONE, e4}},
  };
  for (const auto& [depth, expected] : cases) {
    pb_set_book_depth(depth);
    PolyBook book{};
    open_book(&book, line_book());
    EXPECT_EQ(probe_line(&book), expected) << "BookDepth " << depth;
  }
}

// Which changes since the previous probe count as a new game: the same occupancy, more than six
// squares changed, a piece more, or more than two pieces fewer.
TEST_F(BookProbe, NewGameDetection) {
  const char* start = START_FEN;
  const char* noA2 = "rnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq - 0 1";
  struct Case {
    const char* previous;
    const char* current;
    bool reset;
  } cases[] = {
      {start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", true},         // same squares
      {start, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", false},      // one move
      {start, "r1bqkbnr/pppppppp/2n5/8/8/2N2N2/PPPPPPPP/R1BQKB1R w KQkq - 0 1", false},  // six squares
      {start, "r1bqkbnr/pppppppp/2n5/8/8/2N2N2/1PPPPPPP/R1BQKB1R w KQkq - 0 1", true},   // seven
      {noA2, "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPPP/R1BQKBNR b KQkq - 0 1", true},        // a piece more
      {start, "rnbqkbnr/pppppppp/8/8/8/8/2PPPPPP/RNBQKBNR w KQkq - 0 1", false},         // two fewer
      {start, "rnbqkbnr/pppppppp/8/8/8/8/3PPPPP/RNBQKBNR w KQkq - 0 1", true},           // three fewer
  };
  for (const Case& c : cases) {
    PositionPtr prev = make_position(c.previous);
    PolyBook book{};
    open_book(&book, dir.write_book("game.bin", {{polyglot_key(prev.get()), pg_move("e2e4"), 1}}));
    ASSERT_NE(pb_probe(&book, prev.get()), MOVE_NONE);
    ASSERT_EQ(book.movesFromBook, 1u);
    EXPECT_EQ(pb_probe(&book, make_position(c.current).get()), MOVE_NONE);
    EXPECT_EQ(book.movesFromBook, c.reset ? 0u : 1u) << c.current;
  }
}

// The fifth failed probe takes the book out of the game until a new game starts; successful probes
// in between do not clear the count.
TEST_F(BookProbe, FifthMissLeavesTheBook) {
  const std::vector<const char*> line = {"g1f3", "g8f6", "b1c3", "b8c6", "e2e4", "e7e5"};
  std::vector<Key> keys;  // [plies played]
  {
    PositionPtr pos = make_position(START_FEN);
    keys.push_back(polyglot_key(pos.get()));
    for (const char* text : line) {
      play_move(pos.get(), pg_legal_move(pos.get(), text));
      keys.push_back(polyglot_key(pos.get()));
    }
  }
  struct Case {
    std::vector<int> bookPlies;  // plies whose position is in the book
    int firstProbe;              // probes run from this ply to the last
    std::vector<bool> hits;      // expected book move at each probe
  } cases[] = {
      {{5}, 1, {false, false, false, false, true, false}},            // four misses, then in book
      {{5}, 0, {false, false, false, false, false, false, false}},    // the fifth miss comes first
      {{2, 6}, 0, {false, false, true, false, false, false, false}},  // a hit does not clear the count
      {{2, 6}, 1, {false, true, false, false, false, true}},
  };
  const char* moveAt[] = {"g1f3", "g8f6", "b1c3", "b8c6", "e2e4", "e7e5", "f1b5"};
  for (const Case& c : cases) {
    std::vector<RawEntry> entries;
    for (int ply : c.bookPlies) entries.push_back({keys[ply], pg_move(moveAt[ply]), 1});
    PolyBook book{};
    open_book(&book, dir.write_book("misses.bin", entries));
    PositionPtr pos = make_position(START_FEN);
    std::vector<bool> hits;
    for (int ply = 0; ply <= int(line.size()); ply++) {
      if (ply >= c.firstProbe) hits.push_back(pb_probe(&book, pos.get()) != MOVE_NONE);
      if (ply < int(line.size())) play_move(pos.get(), pg_legal_move(pos.get(), line[ply]));
    }
    EXPECT_EQ(hits, c.hits) << "first probe at ply " << c.firstProbe;
  }

  // Out of book, a new game puts the book back in play.
  PolyBook book{};
  open_book(&book, dir.write_book("start.bin", {{keys[0], pg_move("e2e4"), 1}}));
  PositionPtr pos = make_position(START_FEN);
  for (int ply = 1; ply <= 5; ply++) {
    play_move(pos.get(), pg_legal_move(pos.get(), line[ply - 1]));
    EXPECT_EQ(pb_probe(&book, pos.get()), MOVE_NONE);
  }
  EXPECT_FALSE(book.inBook);
  EXPECT_EQ(pb_probe(&book, make_position(START_FEN).get()), make_move(12, 28));
  EXPECT_TRUE(book.inBook);
}

// The second book is asked only when the first has no move, and is left untouched otherwise.
TEST_F(BookProbe, SecondBookOnlyWhenFirstHasNone) {
  Key start = key_after_moves(START_FEN, {}), afterE4 = key_after_moves(START_FEN, {"e2e4"});
  std::string first = dir.write_book("first.bin", {{start, pg_move("e2e4"), 1}});
  std::string second = dir.write_book("second.bin", {{start, pg_move("d2d4"), 1}, {afterE4, pg_move("c7c5"), 1}});
  struct Case {
    std::string first, second;
    std::vector<const char*> moves;
    Move expected;
    bool secondAsked;
  } cases[] = {
      {first, second, {}, make_move(12, 28), false},
      {first, second, {"e2e4"}, make_move(50, 34), true},
      {"<empty>", second, {}, make_move(11, 27), true},
      {first, "<empty>", {"e2e4"}, MOVE_NONE, false},
  };
  for (const Case& c : cases) {
    open_book(&polybook, c.first);
    open_book(&polybook2, c.second);
    polybook2.lastOccupancy = 0;  // a probe of the second book sets it
    PositionPtr pos = make_position(START_FEN);
    play_moves(pos.get(), c.moves);
    EXPECT_EQ(pb_book_move(pos.get()), c.expected);
    EXPECT_EQ(polybook2.lastOccupancy != 0, c.secondAsked && polybook2.enabled);
    pb_free();
    EXPECT_FALSE(polybook.enabled || polybook2.enabled);
    EXPECT_EQ(polybook.map.data, nullptr);
    EXPECT_EQ(polybook2.map.data, nullptr);
  }
}

// From a position already drawn by rule, a book move that keeps the draw gives way to another
// entry of the key when that one escapes it; the position is always restored.
TEST_F(BookProbe, DrawAvoidance) {
  const std::vector<const char*> knights = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
  const std::vector<const char*> twoKnights = {"g1f3", "g8f6", "f3g1", "f6g8", "b1c3", "g8f6", "c3b1", "f6g8"};
  const char* fifty = "4k3/8/8/8/8/8/4P3/4K3 w - - 100 80";
  struct Case {
    const char* fen;
    std::vector<const char*> history;
    std::vector<std::pair<const char*, int>> entries;  // in file order
    const char* expected;                              // nullptr: no book move
  } cases[] = {
      {START_FEN, knights, {{"g1f3", 100}, {"e2e4", 1}}, "e2e4"},       // the chosen first gives way to the second
      {START_FEN, knights, {{"e2e4", 1}, {"g1f3", 100}}, "e2e4"},       // the chosen second gives way to the first
      {START_FEN, twoKnights, {{"g1f3", 100}, {"b1c3", 50}}, nullptr},  // both repeat
      {START_FEN, knights, {{"e2e4", 100}, {"g1f3", 1}}, "e2e4"},       // the chosen move escapes
      {START_FEN, knights, {{"g1f3", 100}}, "g1f3"},                    // nothing else to play
      {START_FEN, {}, {{"g1f3", 100}, {"e2e4", 1}}, "g1f3"},            // no draw yet
      {START_FEN, knights, {{"g1f3", 100}, {"e2e5", 1}}, nullptr},      // the alternative is illegal
      {fifty, {}, {{"e1d1", 10}, {"e2e3", 5}}, "e2e3"},                 // the pawn move resets the count
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 99 80", {}, {{"e1d1", 10}, {"e2e3", 5}}, "e1d1"},
      {fifty, {}, {{"e1d1", 10}, {"e1f1", 5}}, nullptr},
      {"k7/8/1K6/8/8/8/8/7R w - - 100 80", {}, {{"h1h8", 10}, {"h1h2", 5}}, "h1h8"},  // mate is no draw
  };
  for (const Case& c : cases) {
    PositionPtr pos = make_position(c.fen);
    play_moves(pos.get(), c.history);
    std::vector<RawEntry> entries;
    for (auto [text, weight] : c.entries) entries.push_back({polyglot_key(pos.get()), pg_move(text), uint16_t(weight)});
    PolyBook book{};
    open_book(&book, dir.write_book("draws.bin", entries));
    std::string fen = fen_of(pos.get());
    Key key = pos->state->key;
    PlyState* state = pos->state;
    Move expected = c.expected ? pg_legal_move(pos.get(), c.expected) : MOVE_NONE;
    EXPECT_EQ(pb_probe(&book, pos.get()), expected) << c.fen << " / " << c.entries[0].first;
    EXPECT_EQ(fen_of(pos.get()), fen);
    EXPECT_EQ(pos->state, state);
    EXPECT_EQ(pos->state->key, key);
  }
}

// Damaged books: a trailing partial entry is never read, an unsorted file gives no wrong move.
TEST_F(BookProbe, DamagedFiles) {
  PositionPtr pos = make_position(START_FEN);
  Key start = polyglot_key(pos.get());
  Move e4 = pg_legal_move(pos.get(), "e2e4");

  // The start key lies only in the partial entry at the end.
  std::string partialKey;
  for (int i = 7; i >= 0; i--) partialKey.push_back(char((start >> (8 * i)) & 0xFF));
  PolyBook cut{};
  open_book(&cut, dir.write_book("cut.bin", {{start - 1, pg_move("e2e4"), 1}}, true, partialKey + "\x03\x1c"));
  EXPECT_EQ(cut.entryCount, 1u);
  EXPECT_EQ(pb_probe(&cut, pos.get()), MOVE_NONE);

  // A sorted book followed by a partial entry still works.
  PolyBook tail{};
  open_book(&tail, dir.write_book("tail.bin", {{start, pg_move("e2e4"), 1}}, true, "\xff\xff\xff"));
  EXPECT_EQ(pb_probe(&tail, pos.get()), e4);

  // Unsorted: pseudo-random keys in file order, the start key three times among them. Every probe
  // gives either nothing or the book's move, and every lookup names an entry of the requested key.
  std::vector<RawEntry> entries;
  uint64_t s = 0x1234567;
  for (int i = 0; i < 3000; i++) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    entries.push_back({i % 1000 == 500 ? start : s, pg_move(i % 1000 == 500 ? "e2e4" : "a2a3"), 1});
  }
  PolyBook unsorted{};
  open_book(&unsorted, dir.write_book("unsorted.bin", entries, false));
  for (int i = 0; i < 20; i++) {
    Move m = pb_probe(&unsorted, pos.get());
    EXPECT_TRUE(m == MOVE_NONE || m == e4);
  }
  for (const RawEntry& e : entries) {
    int64_t at = pb_find_key(&unsorted, e.key);
    if (at >= 0) {
      EXPECT_EQ(book_key_at(&unsorted.map, uint64_t(at)), e.key);
    }
  }
}

}  // namespace
