// Legality of generated moves, pseudo-legality of arbitrary encodings, static exchange, draws, cycles.
#include <gtest/gtest.h>

#include "board/zobrist.h"
#include "board_helpers.h"
#include "moves/movegen.h"

namespace {

// Checks the legality of generated moves, the pseudo-legality of hand-built encodings, static
// exchanges against thresholds, and draw and cycle detection. Most tests walk a table and set up a
// new position for each row, so rows cannot disturb one another. Moves given as text are looked up
// with pseudo_move or legal_move, and an ASSERT stops the test if the lookup fails, so a faulty
// row is not taken for a result. The repetition and cycle tests play real moves or edit the window
// and keys of the position's earlier states directly.
struct LegalCase {
  const char* fen;
  bool chess960;
  const char* move;
  bool legal;
};

TEST(IsLegal, GeneratedMoves) {
  // Traces for the less obvious rows: with the king on a5 and a rook on h5, b5c6 en passant takes
  // both b5 and c5 off the rank and exposes the king. With a bishop on d3 and the king on a6, the
  // b5 pawn leaves the pinning diagonal. In 1r2k3 the attacked b1 is crossed by the rook only, so
  // long castling stands. In the Chess960 rows the castling text is king takes rook: after d1b1
  // the king is on c1 with b1 empty, which a rook or queen on a1 attacks and a bishop does not.
  const LegalCase cases[] = {
      // A pinned bishop moves along the pin line, capturing the pinner included, but not off it.
      {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", false, "d2b4", true},
      {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", false, "d2c3", true},
      {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", false, "d2e3", false},
      {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", false, "d2c1", false},
      {"4k3/8/8/8/8/8/8/4KN1r w - - 0 1", false, "f1d2", false},
      {"4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", false, "e2e8", true},
      {"4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", false, "e2d2", false},
      {"4k3/8/8/8/8/8/4N3/4K3 w - - 0 1", false, "e2c3", true},
      // King moves: attacked squares, a defended capture.
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", false, "e1d2", true},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", false, "e1f1", true},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", false, "e1e2", false},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", false, "e1d1", false},
      {"4k3/8/8/8/8/2b5/3q4/4K3 w - - 0 1", false, "e1d2", false},
      // En passant: removing two pawns from the king's rank, or a pinned capturer.
      {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", false, "b5c6", false},
      {"8/8/8/1Pp4k/8/8/8/K7 w - c6 0 1", false, "b5c6", true},
      {"8/3b4/8/1Pp5/K7/8/8/7k w - c6 0 1", false, "b5c6", true},
      {"8/8/K7/1Pp5/8/3b4/8/7k w - c6 0 1", false, "b5c6", false},
      // Castling: squares the king crosses or lands on; the rook may be attacked.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", true},
      {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", false},
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", false},
      {"4k2r/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", true},
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", true},
      {"3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", false},
      {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", false},
      // Chess960: the castling rook shielded the king's destination; the king walking right to c1.
      {"4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", true, "d1b1", false},
      {"4k3/8/8/8/8/8/8/qR1K4 w B - 0 1", true, "d1b1", false},
      {"4k3/8/8/8/8/8/8/bR1K4 w B - 0 1", true, "d1b1", true},
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", true},
      {"3rk3/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", true},
      {"4k3/8/8/8/8/b7/8/RK6 w A - 0 1", true, "b1a1", false},
      {"2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", false},
      {"5r2/4k3/8/8/8/8/8/6KR w H - 0 1", true, "g1h1", true},
      {"4k1r1/8/8/8/8/8/8/5K1R w H - 0 1", true, "f1h1", false},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen, c.chess960);
    // pseudo_move uses the evasion generator when in check and the other one otherwise, so
    // is_legal is asked only about moves a generator produced.
    Move m = pseudo_move(pos.get(), c.move);
    ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.move;
    EXPECT_EQ(is_legal(pos.get(), m), c.legal) << c.fen << " " << c.move;
    // The full legal generator has to reach the same verdict as is_legal, so the two cannot drift
    // apart unnoticed.
    EXPECT_EQ(legal_move(pos.get(), c.move) != MOVE_NONE, c.legal) << c.fen << " " << c.move;
  }
}

// The move is an encoding and not text, because many of these moves are ones no generator would
// produce and a lookup by text could not find them. The last field tells rows with the same FEN
// apart in a failure message.
struct PseudoCase {
  const char* fen;
  Move move;
  bool expected;
  const char* what;
};

TEST(IsPseudoLegal, ArbitraryEncodings) {
  const char* start = START_POSITION;
  const char* promo = "r3k3/1P6/8/8/8/8/4P3/4K3 w - - 0 1";
  const char* ep = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3";
  // The rook on a1 checks along the first rank. f1 lies behind the king on that line and looks
  // covered only while the king still stands on e1, so the test of the target square has to take
  // the king off the board first.
  const char* rookCheck = "4k3/8/8/8/8/1N3B2/8/r3K3 w - - 0 1";
  // The rook on a1 and the knight on f3 both give check. Taking the rook with c2a1 leaves the
  // knight's check, so only a king move can help, and d2 is covered by the knight.
  const char* doubleCheck = "4k3/8/8/8/8/5n2/2N5/r3K3 w - - 0 1";
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // A move must carry the right kind as well as the right squares: e5d6 is accepted as EN_PASSANT
  // and refused as NORMAL. En passant in check needs care, because the captured pawn is not on the
  // target square. With the king on c5 the checker stands on d4 while the capture lands on d3;
  // with a rook on a3 and the king on h3, landing on d3 blocks the rank; with a rook on h1 and the
  // king on h4 it does neither.
  const PseudoCase cases[] = {
      {start, MOVE_NONE, false, "no move"},
      {start, MOVE_NULL, false, "null move"},
      {start, mv("e2e4"), true, "double push"},
      {start, mv("e2e3"), true, "push"},
      {start, mv("e2e5"), false, "pawn three squares"},
      {start, mv("e2d3"), false, "pawn capture onto an empty square"},
      {start, mv("e3e4"), false, "empty origin"},
      {start, mv("e7e5"), false, "enemy piece"},
      {start, mv("g1f3"), true, "knight"},
      {start, mv("g1e2"), false, "onto our own piece"},
      {start, mv("f1c4"), false, "blocked bishop"},
      {start, mv("d1d3"), false, "blocked queen"},
      {start, mv("e1e2"), false, "king onto our own pawn"},
      {start, make_special(EN_PASSANT, sq("g1"), sq("f3")), false, "knight as en passant"},
      {start, make_promotion(sq("g1"), sq("f3"), QUEEN), false, "knight as promotion"},
      {start, make_special(CASTLING, sq("e1"), sq("h1")), false, "castling through pieces"},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", mv("e2e4"), false, "double push onto a piece"},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", mv("e2e4"), false, "double push over a piece"},
      {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", mv("e3e5"), false, "double push from the third rank"},
      {"4k3/8/8/8/8/8/4p3/K7 b - - 0 1", mv("e2e1"), false, "black pawn onto the first rank as a normal move"},
      // Promotions.
      {promo, mv("b7b8"), false, "normal move to the last rank"},
      {promo, make_promotion(sq("b7"), sq("b8"), QUEEN), true, "promotion push"},
      {promo, make_promotion(sq("b7"), sq("b8"), KNIGHT), true, "knight promotion"},
      {promo, make_promotion(sq("b7"), sq("a8"), ROOK), true, "capturing promotion"},
      {promo, make_promotion(sq("b7"), sq("c8"), QUEEN), false, "promotion capture onto an empty square"},
      {promo, mv("b7a8"), false, "capture to the last rank as a normal move"},
      {promo, make_promotion(sq("e2"), sq("e3"), QUEEN), false, "promotion short of the last rank"},
      {promo, make_promotion(sq("e2"), sq("e4"), QUEEN), false, "promotion double push"},
      {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", make_promotion(sq("e2"), sq("d3"), QUEEN), false,
       "promotion capture short of the last rank"},
      // En passant.
      {ep, make_special(EN_PASSANT, sq("e5"), sq("d6")), true, "en passant"},
      {ep, mv("e5d6"), false, "en passant as a normal move"},
      {ep, make_special(EN_PASSANT, sq("e5"), sq("f6")), false, "en passant onto another square"},
      {ep, make_special(EN_PASSANT, sq("d2"), sq("d6")), false, "en passant from afar"},
      {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", make_special(EN_PASSANT, sq("b2"), sq("a1")), false,
       "en passant to a1 without an en-passant square"},
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", make_special(EN_PASSANT, sq("e4"), sq("d3")), true,
       "en passant takes the checking pawn"},
      {"8/8/8/8/3Pp3/R6k/8/4K3 b - d3 0 1", make_special(EN_PASSANT, sq("e4"), sq("d3")), true,
       "en passant blocks a rook's check"},
      {"8/8/8/8/3Pp2k/8/8/4K2R b - d3 0 1", make_special(EN_PASSANT, sq("e4"), sq("d3")), false,
       "en passant ignores a check"},
      // In check: king moves are answered in full, others must capture or block a single checker.
      {rookCheck, mv("e1f1"), false, "king steps back along the rook's line"},
      {rookCheck, mv("e1d1"), false, "king stays on the rook's line"},
      {rookCheck, mv("e1e2"), true, "king leaves the line"},
      {rookCheck, mv("e1d2"), true, "king leaves the line diagonally"},
      {rookCheck, mv("f3d1"), true, "bishop blocks"},
      {rookCheck, mv("b3a1"), true, "knight captures the checker"},
      {rookCheck, mv("f3e4"), false, "bishop ignores the check"},
      {rookCheck, mv("b3d2"), false, "knight ignores the check"},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", mv("e1d2"), true, "king takes an undefended checker"},
      {"4k3/8/8/8/8/2b5/3q4/4K3 w - - 0 1", mv("e1d2"), false, "king takes a defended checker"},
      {doubleCheck, mv("c2a1"), false, "capture in double check"},
      {doubleCheck, mv("e1e2"), true, "king move in double check"},
      {doubleCheck, mv("e1d2"), false, "king into the knight's attack"},
      // Castling answers full legality.
      {castle, make_special(CASTLING, sq("e1"), sq("h1")), true, "castling"},
      {castle, make_special(CASTLING, sq("e1"), sq("a1")), true, "long castling"},
      {castle, make_special(CASTLING, sq("e1"), sq("g1")), false, "castling onto the king's destination"},
      {castle, mv("e1g1"), false, "castling as a normal move"},
      {castle, make_special(CASTLING, sq("e8"), sq("h8")), false, "the other side's castling"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", make_special(CASTLING, sq("e1"), sq("h1")), false, "right lost"},
      {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", make_special(CASTLING, sq("e1"), sq("h1")), false, "in check"},
      {"r3k1r1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", make_special(CASTLING, sq("e1"), sq("h1")), false,
       "destination attacked"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    // The answer is compared for each encoding without playing it, so rows with an empty origin or
    // an enemy piece do no harm to the position.
    EXPECT_EQ(is_pseudo_legal(pos.get(), c.move), c.expected) << c.what << ": " << c.fen;
  }
}

// A row asks whether the exchange started by the move nets the mover at least the threshold. The
// thresholds are sums of middlegame piece values: pawn 126, knight 781, rook 1276, queen 2538.
struct SeeCase {
  const char* fen;
  const char* move;
  Value threshold;
  bool expected;
};

TEST(SeeTest, Exchanges) {
  // The pawn wins a knight and is retaken by the c6 pawn: 781 - 126 = 655. The rows at 655 and 656
  // pin the result to the exact point.
  const char* pxn = "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1";
  // The queen wins a pawn and is lost to the c6 pawn: 126 - 2538 = -2412, so -2412 passes and
  // -2411 fails.
  const char* qxp = "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1";
  // The rook on d1 attacks d5 only once the one on d2 has moved off, so attackers behind a moved
  // piece must be found as the exchange goes on. A recapture on d5 is answered by that rook, and
  // White keeps the pawn, 126.
  const char* xray = "3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1";
  // Without the second rook the capture ends at 126 - 1276 = -1150.
  const char* single = "3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1";
  const char* kingLast = "3rk3/8/8/3pK3/8/8/3R4/8 w - - 0 1";
  // The queen on b7 also guards d5 through c6, so after the black rook recaptures, the white king
  // may not take it. The balance stays at -1150, whereas without the queen it is 126.
  const char* kingBlocked = "3rk3/1q6/8/3pK3/8/8/3R4/8 w - - 0 1";
  // The bishop on a4 pins the one on c6 to the king on e8, so it cannot recapture on d5 and White
  // keeps the whole knight, 781. Without the pin the pawn is lost and 655 remains.
  const char* pinned = "4k3/8/2b5/3n4/B3P3/8/8/4K3 w - - 0 1";
  const char* unpinned = "4k3/8/2b5/3n4/4P3/8/8/4K3 w - - 0 1";
  const SeeCase cases[] = {
      {pxn, "e4d5", 0, true},
      {pxn, "e4d5", 655, true},
      {pxn, "e4d5", 656, false},
      {qxp, "d1d5", 0, false},
      {qxp, "d1d5", -2412, true},
      {qxp, "d1d5", -2411, false},
      {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 781, true},
      {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", 782, false},
      {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d5", 0, true},
      {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d5", 1, false},
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d4", 0, true},  // quiet move onto a square nobody attacks
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1c1", 0, true},
      // A second rook behind the first wins the exchange back.
      {xray, "d2d5", 126, true},
      {xray, "d2d5", 127, false},
      {single, "d2d5", 0, false},
      {single, "d2d5", -1150, true},
      // The king takes last only when nothing defends any more.
      {kingLast, "d2d5", 126, true},
      {kingLast, "d2d5", 127, false},
      {kingBlocked, "d2d5", 126, false},
      {kingBlocked, "d2d5", -1150, true},
      // A pinned defender does not recapture while its pinner stands.
      {pinned, "e4d5", 781, true},
      {unpinned, "e4d5", 781, false},
      {unpinned, "e4d5", 655, true},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    // Looking the move up among the legal ones also gives it the right kind, since the text alone
    // does not say whether it is special.
    Move m = legal_move(pos.get(), c.move);
    ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.move;
    EXPECT_EQ(see_test(pos.get(), m, c.threshold), c.expected) << c.fen << " " << c.move << " " << c.threshold;
  }
}

// Castling, promotion and en passant count as exactly 0, whatever they win. b7a8q takes a rook and
// makes a queen, yet it passes at 0 and fails at 1. A caller that needs the real gain of such a
// move must not take it from see_test.
TEST(SeeTest, SpecialMovesCountAsEven) {
  struct {
    const char* fen;
    const char* move;
  } const cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q"},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    Move m = legal_move(pos.get(), c.move);
    ASSERT_NE(m, MOVE_NONE) << c.move;
    // Guards the rows themselves: a NORMAL move would be judged by the exchange and would say
    // nothing about the special kinds.
    ASSERT_NE(type_of_move(m), NORMAL) << c.move;
    EXPECT_TRUE(see_test(pos.get(), m, 0)) << c.move;
    EXPECT_TRUE(see_test(pos.get(), m, -500)) << c.move;
    EXPECT_FALSE(see_test(pos.get(), m, 1)) << c.move;
  }
}

TEST(IsDraw, FiftyMoveRule) {
  // The counter is in plies, so 100 is the first draw and 99 is none. Checkmate on the board takes
  // precedence over the counter. The rows with 300 and 70000 would fail if a large count wrapped:
  // 300 modulo 256 is 44, which is below the limit.
  struct {
    const char* fen;
    bool draw;
  } const cases[] = {
      {"8/8/8/8/8/8/8/K6k w - - 100 80", true},      {"8/8/8/8/8/8/8/K6k w - - 99 80", false},
      {"8/8/8/8/8/8/8/K6k w - - 255 80", true},      {"7k/8/8/8/8/8/5PPP/r5K1 w - - 100 80", false},  // checkmated
      {"8/8/8/8/8/8/8/K6k w - - 300 80", true},      {"8/8/8/8/8/8/8/K6k w - - 70000 80", true},     // held at 255
      {"7k/8/8/8/8/8/5PP1/r5K1 w - - 100 80", true},  // in check, but h2 is free
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 20 80", false},    // stalemate is not detected here
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    EXPECT_EQ(is_draw(pos.get()), c.draw) << c.fen;
  }
}

// In check at the fifty-move limit the draw holds only when some move escapes; every way out is
// tried once, and the generator's legal moves must agree on each row.
TEST(IsDraw, FiftyMoveRuleInCheckNeedsAnEscape) {
  // Rows come in near pairs that differ in one detail. With the king on h4 checked by the g5 pawn,
  // h5g6 en passant removes the checker; the same board without the g6 right is mate. On the back
  // rank a bishop on c2 can reach b1 or d1 and block, while a knight on h3 reaches only f4 and g5
  // besides its own men's squares.
  struct {
    const char* fen;
    bool escapes;
    const char* what;
  } const cases[] = {
      {"6k1/5ppp/8/8/8/8/8/K5r1 w - - 100 80", true, "king steps aside"},
      {"7k/8/8/8/8/8/5PPP/r5K1 w - - 100 80", false, "back-rank mate"},
      {"7k/8/8/8/8/8/R4PPP/r5K1 w - - 100 80", true, "capture of the checker"},
      {"7k/8/8/8/8/7N/5PPP/r5K1 w - - 100 80", false, "no piece reaches the line"},
      {"7k/8/8/8/8/8/2B2PPP/r5K1 w - - 100 80", true, "a bishop steps between"},
      {"7k/8/8/8/8/5B2/5PPP/r5K1 w - - 100 80", true, "a bishop takes from afar"},
      {"7k/8/8/8/8/8/PR6/K6r w - - 100 80", true, "a rook steps between"},
      {"7k/8/8/8/8/8/6PP/K5rr w - - 100 80", true, "retreat away from the line"},
      {"7k/8/8/8/8/8/PPP5/1K1r4 w - - 100 80", false, "the square behind the king is covered"},
      {"7k/8/8/8/8/8/r4PPP/1r4K1 w - - 100 80", false, "double rook mate"},
      {"7k/8/8/8/8/8/1P3PPP/1r4K1 w - - 100 80", false, "a pawn cannot block a rank"},
      {"r6K/1P4PP/8/8/8/8/8/k7 w - - 100 80", true, "a promotion steps between"},
      {"7k/1P6/8/8/8/8/r4PPP/1r4K1 w - - 100 80", false, "a promotion off the line does not help"},
      {"k7/8/5p2/5ppP/7K/r7/8/8 w - g6 100 80", true, "only en passant takes the checking pawn"},
      {"k7/8/5p2/5ppP/7K/r7/8/8 w - - 100 80", false, "the same without the en passant right"},
      {"8/8/8/2k5/3Pp3/8/8/7K b - d3 100 80", true, "en passant against the pushed pawn"},
      {"1k6/8/8/8/8/8/p1PP4/1K6 w - - 100 80", true, "king takes the unguarded pawn"},
      {"7k/8/8/8/8/6n1/6PP/6RK w - - 100 80", true, "a pawn takes the checking knight"},
      {"k7/8/8/8/8/8/5nPP/6RK w - - 100 80", false, "smothered"},
      {"6rk/5P2/8/8/8/8/8/r5K1 w - - 100 80", true, "king steps off with a promotion in hand"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    // A row that is not in check would be a draw by the counter alone and would not exercise the
    // search for an escape.
    ASSERT_TRUE(checkers(pos.get())) << c.what;
    // The moves are written from the previous state's moveListEnd onwards, the same place a search
    // would use, so a state must exist below the current one.
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    // The generator returns the end of its list. An end equal to the start means no legal move,
    // which in check is mate, so this confirms the expected value independently of is_draw.
    EXPECT_EQ(generate_legal(pos.get(), list) != list, c.escapes) << "the row itself: " << c.what;
    EXPECT_EQ(is_draw(pos.get()), c.escapes) << c.what << ": " << c.fen;
  }
}

TEST(IsDraw, RepetitionInsideTheWindow) {
  // A four-ply knight dance returns to the start position.
  auto pos = make_position(START_POSITION);
  // After three plies the black knight is still on f6, so no earlier position matches yet.
  play(pos.get(), "g1f3 g8f6 f3g1");
  EXPECT_FALSE(is_draw(pos.get()));
  // The fourth ply restores the start position. One earlier occurrence is enough for is_draw; it
  // does not wait for a third.
  play(pos.get(), "f6g8");
  // All four plies were reversible, so the window reaches back exactly to the matching state. At 3
  // it stops one short, although the key is still there.
  EXPECT_EQ(pos->state->repetitionWindow, 4);
  EXPECT_TRUE(is_draw(pos.get()));
  pos->state->repetitionWindow = 3;  // the same keys outside the window do not count
  EXPECT_FALSE(is_draw(pos.get()));

  // A six-ply triangle of queen and king: only the state six plies back matches.
  auto tri = make_position("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  // The king goes round e8, d8, d7 and the queen round a1, a2, b1, each needing three moves to
  // return. Four plies back the queen was on a2 and the king on d8, so a search that looked only
  // that far would miss the repetition.
  play(tri.get(), "a1a2 e8d8 a2b1 d8d7 b1a1");
  EXPECT_FALSE(is_draw(tri.get()));
  play(tri.get(), "d7e8");
  EXPECT_EQ(tri->state->repetitionWindow, 6);
  EXPECT_TRUE(is_draw(tri.get()));
  // The match lies six plies back, just outside a window of 5.
  tri->state->repetitionWindow = 5;
  EXPECT_FALSE(is_draw(tri.get()));

  // A null move closes the window.
  do_null_move(tri.get());
  // With a window of 0 no earlier state is compared, so positions from before the null move cannot
  // count as repetitions.
  EXPECT_EQ(tri->state->repetitionWindow, 0);
  EXPECT_FALSE(is_draw(tri.get()));
}

TEST(HasGameCycle, ReversibleMoveBackToAnEarlierPosition) {
  auto pos = make_position(START_POSITION);
  play(pos.get(), "g1f3 g8f6");
  // A cycle needs a state an odd number of plies back, at least three, because one more move by
  // the side to move has to restore it. A window of 2 holds none.
  EXPECT_FALSE(has_game_cycle(pos.get(), 5));  // window 2
  play(pos.get(), "f3g1");
  ASSERT_EQ(pos->state->repetitionWindow, 3);
  // Black can play f6g8 and reach the start position, so the cycle is seen one ply before is_draw
  // could report it. The knight belongs to the side to move, which is why the answer is the same
  // at every ply tried, 0 included.
  for (int ply : {0, 1, 3, 4, 10}) EXPECT_TRUE(has_game_cycle(pos.get(), ply)) << ply;

  // A capture in between: no cycle through it.
  auto cap = make_position("4k3/8/8/8/8/8/p7/R3K3 w - - 0 1");
  play(cap.get(), "a1a2 e8d8 a2a1");
  // The capture on a2 closed the window and the two quiet plies after it reopened it to 2. The
  // rook is back on a1, but the pawn is gone, so the earlier position is out of reach.
  EXPECT_EQ(cap->state->repetitionWindow, 2);
  EXPECT_FALSE(has_game_cycle(cap.get(), 10));
}

// The current position with a state three plies back whose key is that of another FEN.
struct CycleCase {
  const char* now;
  const char* earlier;
  int ply;
  bool cycle;
};

TEST(HasGameCycle, PathsAndOwnership) {
  // The state is three plies back, so at ply 4 it lies inside the search tree and at ply 3 it is
  // the root. A link made by the piece of the side not to move counts only at 4. The last two rows
  // differ by more than one move: one has the same side to move, the other an extra knight on g1.
  const CycleCase cases[] = {
      // Black's rook could go back from a8 to a6, unless a7 is occupied.
      {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "4k3/8/r7/8/8/8/8/4K3 w - - 0 1", 1, true},
      {"r3k3/p7/8/8/8/8/8/4K3 b - - 0 1", "4k3/p7/r7/8/8/8/8/4K3 w - - 0 1", 1, false},
      {"r3k3/p7/8/8/8/8/8/4K3 b - - 0 1", "4k3/p7/r7/8/8/8/8/4K3 w - - 0 1", 10, false},
      // The moving piece is White's while Black is to move: only inside the search tree.
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "4k3/8/8/8/8/8/8/2R1K3 w - - 0 1", 1, false},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "4k3/8/8/8/8/8/8/2R1K3 w - - 0 1", 3, false},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "4k3/8/8/8/8/8/8/2R1K3 w - - 0 1", 4, true},
      // Not one reversible move apart.
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "4k3/8/8/8/8/8/8/3RK3 b - - 0 1", 10, false},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "4k3/8/8/8/8/8/8/2R1K1N1 w - - 0 1", 10, false},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.now);
    // The history is forged, not played. A window of 3 opens the state three plies back, whose key
    // is then replaced, and the two keys in between become 0 so that they do not supply a match.
    // Only keys are changed, so the verdict has to come from them and the current board.
    // make_position must leave at least three states below the current one.
    pos->state->repetitionWindow = 3;
    (pos->state - 3)->key = make_position(c.earlier)->state->key;
    (pos->state - 1)->key = (pos->state - 2)->key = 0;
    EXPECT_EQ(has_game_cycle(pos.get(), c.ply), c.cycle) << c.now << " / " << c.earlier << " ply " << c.ply;
  }
}

}  // namespace
