// Small Polyglot books written by the tests, and moves played by their text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../support.h"
#include "board/position.h"
#include "book/polybook.h"
#include "book/polyglot_key.h"
#include "moves/movegen.h"

inline const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct RawEntry {
  Key key;
  uint16_t move;
  uint16_t weight;
};

// Polyglot move code of a text such as "e2e4", "e1h1" (castling) or "a7a8n".
inline uint16_t pg_move(const std::string& text) {
  int from = (text[0] - 'a') + 8 * (text[1] - '1');
  int to = (text[2] - 'a') + 8 * (text[3] - '1');
  int promo = 0;
  if (text.size() > 4) promo = int(std::string("nbrq").find(text[4])) + 1;
  return uint16_t(to | (from << 6) | (promo << 12));
}

// The legal move whose origin, destination and promotion match the text; castling is written king
// onto rook ("e1h1"). MOVE_NONE when there is none.
inline Move pg_legal_move(const Position* pos, const std::string& text) {
  uint16_t pg = pg_move(text);
  Square to = pg & 63, from = (pg >> 6) & 63;
  int promo = pg >> 12;
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  for (ScoredMove* sm = list; sm < end; sm++) {
    Move m = sm->move;
    if (from_sq(m) != from || to_sq(m) != to) continue;
    if (promo ? type_of_move(m) == PROMOTION && promotion_type(m) == promo + 1 : type_of_move(m) != PROMOTION) return m;
  }
  return MOVE_NONE;
}

inline void play_move(Position* pos, Move m) { do_move(pos, m, gives_check(pos, m)); }

// Plays the moves; fails the test on a move that is not legal.
inline void play_moves(Position* pos, const std::vector<const char*>& moves) {
  for (const char* text : moves) {
    Move m = pg_legal_move(pos, text);
    ASSERT_NE(m, MOVE_NONE) << text << " is not legal in " << fen_of(pos);
    play_move(pos, m);
  }
}

inline Key key_after_moves(const char* fen, const std::vector<const char*>& moves) {
  PositionPtr pos = make_position(fen);
  play_moves(pos.get(), moves);
  return polyglot_key(pos.get());
}

// A temporary folder whose files are removed with it.
class BookTempDir {
 public:
  BookTempDir() {
    char pattern[] = "/tmp/velmar-book-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~BookTempDir() {
    for (const std::string& f : files_) std::remove(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  BookTempDir(const BookTempDir&) = delete;
  BookTempDir& operator=(const BookTempDir&) = delete;

  // Writes raw bytes into a file of the folder and returns its path.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    files_.push_back(file);
    return file;
  }

  // Writes a book: entries big-endian, sorted by key (stably, so a key's entries keep their order)
  // unless asked not to, followed by `tail` extra bytes.
  std::string write_book(const std::string& name, std::vector<RawEntry> entries, bool sorted = true,
                         const std::string& tail = "") {
    if (sorted) std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
    std::string bytes;
    auto put = [&](uint64_t v, int n) {
      for (int i = n - 1; i >= 0; i--) bytes.push_back(char((v >> (8 * i)) & 0xFF));
    };
    for (const RawEntry& e : entries) {
      put(e.key, 8);
      put(e.move, 2);
      put(e.weight, 2);
      put(0, 4);
    }
    return write(name, bytes + tail);
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Opens a book silently; the caller releases it with pb_free.
inline void open_book(PolyBook* book, const std::string& path) {
  testing::internal::CaptureStdout();
  pb_init(book, path.c_str());
  testing::internal::GetCapturedStdout();
}

// Puts the book options back to their defaults around each test.
class BookOptions : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    pb_set_best_book_move(true);
    pb_set_book_depth(255);
  }
};
