// Move generation: the exact order of the lists, promotion sets, evasions, quiet checks, and the
// agreement of the generators with each other and with is_pseudo_legal over the perft suites.
#include <gtest/gtest.h>

#include <set>

#include "board/board_helpers.h"

namespace {

struct OrderCase {
  const char* fen;
  Generator gen;
  const char* gen_name;
  const char* moves;  // exact order
};

TEST(MoveGen, ExactOrder) {
  const char* promo = "8/4P3/5k2/8/8/8/8/4K3 w - - 0 1";
  const char* promoCapture = "3r4/4P3/5k2/8/8/8/8/4K3 w - - 0 1";
  const OrderCase cases[] = {
      {START_POSITION, generate_legal, "legal",
       "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 b1a3 b1c3 g1f3 g1h3"},
      // The knight on e8 would attack the king on f6: it belongs to the captures.
      {promo, generate_captures, "captures", "e7e8q e7e8n"},
      {promo, generate_quiets, "quiets", "e7e8r e7e8b e1d1 e1f1 e1d2 e1e2 e1f2"},
      {promo, generate_non_evasions, "non-evasions", "e7e8q e7e8n e7e8r e7e8b e1d1 e1f1 e1d2 e1e2 e1f2"},
      // A capture on d8 comes before the push; a knight on d8 would not check.
      {promoCapture, generate_captures, "captures", "e7d8q e7e8q e7e8n"},
      {promoCapture, generate_quiets, "quiets", "e7d8r e7d8b e7d8n e7e8r e7e8b e1d1 e1f1 e1d2 e1e2 e1f2"},
      {promoCapture, generate_non_evasions, "non-evasions",
       "e7d8q e7d8r e7d8b e7d8n e7e8q e7e8n e7e8r e7e8b e1d1 e1f1 e1d2 e1e2 e1f2"},
      // Black's first capture direction points toward the a-file.
      {"k7/8/8/8/8/8/3p4/2R1R2K b - - 0 1", generate_captures, "captures", "d2c1q d2e1q d2d1q"},
      // Pushes, double pushes, pawn captures in both directions, en passant, then the pieces.
      {"4k3/8/8/2pP4/1p6/P1n5/8/4K3 w - c6 0 1", generate_non_evasions, "non-evasions",
       "a3a4 d5d6 a3b4 d5c6 e1d1 e1f1 e1d2 e1e2 e1f2"},
      {"4k3/8/8/2pP4/1p6/P1n5/8/4K3 w - c6 0 1", generate_captures, "captures", "a3b4 d5c6"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", generate_quiets, "quiets",
       "a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 "
       "e1d1 e1f1 e1d2 e1e2 e1f2 e1g1 e1c1"},
      // Evasions: king moves off the rook's line, then captures and blocks of the single checker.
      {"4k3/8/8/8/8/1N3B2/8/r3K3 w - - 0 1", generate_evasions, "evasions", "e1d2 e1e2 e1f2 b3a1 b3c1 f3d1"},
      {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", generate_evasions, "evasions", "e1d2 e1e2 e1f2"},
      // Double check: king moves only.
      {"4k3/8/8/8/8/5n2/2N5/r3K3 w - - 0 1", generate_evasions, "evasions", "e1d2 e1e2 e1f2"},
      // Quiet checks: discovered by a knight, by a pawn off the king's file, direct double pushes.
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", generate_quiet_checks, "quiet checks", "e2c1 e2c3 e2g3 e2d4 e2f4"},
      {"8/8/6k1/8/8/3P4/8/1B2K3 w - - 0 1", generate_quiet_checks, "quiet checks", "d3d4"},
      {"8/8/8/4k3/8/8/3P1P2/4K3 w - - 0 1", generate_quiet_checks, "quiet checks", "d2d4 f2f4"},
      {"4k3/8/8/8/8/8/8/1Q2K3 w - - 0 1", generate_quiet_checks, "quiet checks", "b1e4 b1b5 b1g6 b1b8"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    EXPECT_EQ(texts(generated(pos.get(), c.gen)), c.moves) << c.gen_name << " of " << c.fen;
  }
}

TEST(MoveGen, EnPassantAnswersACheck) {
  struct {
    const char* fen;
    bool generated;
  } const cases[] = {
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", true},   // takes the checking pawn
      {"8/8/8/8/3Pp3/R6k/8/4K3 b - d3 0 1", true},   // lands on the rook's checking line
      {"8/8/8/8/3Pp2k/8/8/4K2R b - d3 0 1", false},  // neither
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    ASSERT_TRUE(checkers(pos.get())) << c.fen;
    Move ep = make_special(EN_PASSANT, sq("e4"), sq("d3"));
    EXPECT_EQ(contains(generated(pos.get(), generate_evasions), ep), c.generated) << c.fen;
    EXPECT_EQ(contains(generated(pos.get(), generate_legal), ep), c.generated) << c.fen;
  }
}

TEST(MoveGen, CastlingThroughAttackedSquaresIsLeftToLegality) {
  struct {
    const char* fen;
    bool chess960;
    Move castle;
    bool legal;
  } const cases[] = {
      {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", false, make_special(CASTLING, sq("e1"), sq("h1")), false},
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", false, make_special(CASTLING, sq("e1"), sq("h1")), false},
      {"4k2r/8/8/8/8/8/8/4K2R w K - 0 1", false, make_special(CASTLING, sq("e1"), sq("h1")), true},
      {"4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", true, make_special(CASTLING, sq("d1"), sq("b1")), false},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen, c.chess960);
    EXPECT_TRUE(contains(generated(pos.get(), generate_quiets), c.castle)) << c.fen;
    EXPECT_TRUE(contains(generated(pos.get(), generate_non_evasions), c.castle)) << c.fen;
    EXPECT_FALSE(contains(generated(pos.get(), generate_captures), c.castle)) << c.fen;
    EXPECT_EQ(contains(generated(pos.get(), generate_legal), c.castle), c.legal) << c.fen;
  }
  // A piece on a square the king or rook must cross: not generated at all.
  auto blocked = make_position("4k3/8/8/8/8/8/8/R2QK1NR w KQ - 0 1");
  for (Move m : generated(blocked.get(), generate_quiets)) EXPECT_NE(type_of_move(m), CASTLING) << move_text(m);
}

// Checks one position at a time and counts the failures.
class GeneratorAgreement {
 public:
  explicit GeneratorAgreement(uint64_t seed) : rng_(seed) {}

  void check(Position* pos, const std::string& where) {
    if (failures_ > 10) return;
    bool inCheck = checkers(pos) != 0;
    std::vector<Move> all = generated(pos, inCheck ? generate_evasions : generate_non_evasions);
    std::set<Move> allSet(all.begin(), all.end());
    expect(allSet.size() == all.size(), "duplicate move in the full list", where);

    if (!inCheck) {
      std::vector<Move> caps = generated(pos, generate_captures), quiets = generated(pos, generate_quiets);
      std::set<Move> capSet(caps.begin(), caps.end()), quietSet(quiets.begin(), quiets.end());
      expect(capSet.size() == caps.size() && quietSet.size() == quiets.size(), "duplicate move", where);
      std::set<Move> both = capSet;
      both.insert(quietSet.begin(), quietSet.end());
      expect(both.size() == caps.size() + quiets.size(), "a move is both capture and quiet", where);
      expect(both == allSet, "captures and quiets differ from the non-evasions", where);

      for (Move m : generated(pos, generate_quiet_checks)) {
        std::string what = where + " " + move_text(m, pos->isChess960);
        expect(allSet.count(m) == 1, "quiet check outside the non-evasions", what);
        expect(type_of_move(m) == NORMAL && !piece_on(pos, to_sq(m)), "quiet check is not a quiet normal move", what);
        do_move(pos, m, true);
        expect(checkers(pos) != 0, "quiet check gives no check", what);
        undo_move(pos, m);
      }
    }

    // is_pseudo_legal agrees with the list; castling and king moves in check answer full legality.
    Square ksq = king_square(pos, stm(pos));
    auto expected = [&](Move m) {
      bool inList = allSet.count(m) == 1;
      if (type_of_move(m) == CASTLING || (inCheck && from_sq(m) == ksq)) return inList && is_legal(pos, m);
      return inList;
    };
    for (Move m : all)
      expect(is_pseudo_legal(pos, m) == expected(m), "is_pseudo_legal disagrees on a listed move",
             where + " " + move_text(m, pos->isChess960));
    Bitboard ours = pieces_c(pos, stm(pos));
    for (int i = 0; i < 48; i++) {
      Move m = random_encoding(ours);
      expect(is_pseudo_legal(pos, m) == expected(m), "is_pseudo_legal disagrees on an encoding",
             where + " move " + std::to_string(m));
    }
    checked_++;
  }

  int failures() const { return failures_; }
  int checked() const { return checked_; }

 private:
  void expect(bool ok, const char* what, const std::string& where) {
    if (ok) return;
    ADD_FAILURE() << what << ": " << where;
    failures_++;
  }

  uint64_t next() {
    rng_ ^= rng_ << 13, rng_ ^= rng_ >> 7, rng_ ^= rng_ << 17;
    return rng_;
  }

  // Mostly moves of our own pieces, of every kind; promotion bits only on promotions.
  Move random_encoding(Bitboard ours) {
    uint64_t r = next();
    Square from = Square(r & 63);
    if ((r >> 6) & 3) {
      int n = int((r >> 8) % uint64_t(popcount(ours)));
      Bitboard b = ours;
      for (int k = 0; k < n; k++) b &= b - 1;
      from = lsb(b);
    }
    Square to = Square((r >> 20) & 63);
    Move kind = Move((r >> 26) & 3) << 14;
    if (kind == PROMOTION) return make_promotion(from, to, KNIGHT + int((r >> 28) & 3));
    return make_special(kind, from, to);
  }

  uint64_t rng_;
  int failures_ = 0, checked_ = 0;
};

bool is_chess960_case(const PerftCase& c) {
  return c.id.rfind("chess960", 0) == 0 || c.id.find(":xfen") != std::string::npos;
}

TEST(MoveGen, GeneratorsAgreeOverThePerftSuites) {
  auto all = load_all_perft_suites();
  if (all.empty()) GTEST_SKIP() << "shared data folder not found; skipping the perft suites";
  GeneratorAgreement agreement(0x2545F4914F6CDD1DULL);
  int inCheck = 0, withEp = 0;
  for (const auto& c : all) {
    auto pos = make_position(c.fen, is_chess960_case(c));
    agreement.check(pos.get(), c.id);
    // One ply deeper reaches positions in check and with en-passant squares.
    for (Move m : generated(pos.get(), generate_legal)) {
      do_move(pos.get(), m, gives_check(pos.get(), m));
      inCheck += checkers(pos.get()) != 0;
      withEp += ep_square(pos.get()) != 0;
      agreement.check(pos.get(), c.id + " after " + move_text(m, pos->isChess960));
      undo_move(pos.get(), m);
    }
  }
  EXPECT_EQ(agreement.failures(), 0);
  EXPECT_GT(agreement.checked(), 30000);
  EXPECT_GT(inCheck, 500);
  EXPECT_GT(withEp, 100);
}

}  // namespace
