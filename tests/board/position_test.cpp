// Zobrist keys and cuckoo tables, reading and writing FEN, and the check information.
#include <gtest/gtest.h>

#include "board/psqt.h"
#include "board/zobrist.h"
#include "board_helpers.h"

namespace {

TEST(Zobrist, KeysAreDrawnInOrderFromTheSeed) {
  EXPECT_EQ(zob.psq[W_PAWN][SQ_A1], 0x083610FB1CD7C6A5ULL);
  uint64_t rng;
  prng_init(&rng, 1070372);
  for (Piece pc :
       {W_PAWN, W_KNIGHT, W_BISHOP, W_ROOK, W_QUEEN, W_KING, B_PAWN, B_KNIGHT, B_BISHOP, B_ROOK, B_QUEEN, B_KING})
    for (Square s = 0; s < 64; s++) ASSERT_EQ(zob.psq[pc][s], prng_rand(&rng)) << pc << " " << s;
  for (int f = 0; f < 8; f++) EXPECT_EQ(zob.enpassant[f], prng_rand(&rng)) << f;
  for (int cr = 0; cr < 16; cr++) EXPECT_EQ(zob.castling[cr], prng_rand(&rng)) << cr;
  EXPECT_EQ(zob.side, prng_rand(&rng));
  EXPECT_EQ(zob.noPawns, prng_rand(&rng));
  for (Piece unused : {0, 7, 8, 15})
    for (Square s = 0; s < 64; s++) EXPECT_EQ(zob.psq[unused][s], 0u) << unused;
}

TEST(Zobrist, CuckooTablesHoldEveryReversibleMove) {
  int found = 0;
  for (Piece pc : {W_KNIGHT, W_BISHOP, W_ROOK, W_QUEEN, W_KING, B_KNIGHT, B_BISHOP, B_ROOK, B_QUEEN, B_KING})
    for (Square s1 = 0; s1 < 64; s1++)
      for (Square s2 = s1 + 1; s2 < 64; s2++) {
        if (!(PseudoAttacks[type_of(pc)][s1] & sq_bb(s2))) continue;
        Key k = zob.psq[pc][s1] ^ zob.psq[pc][s2] ^ zob.side;
        int slot = cuckoo[cuckoo_h1(k)] == k ? cuckoo_h1(k) : cuckoo_h2(k);
        ASSERT_EQ(cuckoo[slot], k) << pc << " " << s1 << " " << s2;
        ASSERT_EQ(cuckooMove[slot], make_move(s1, s2)) << pc << " " << s1 << " " << s2;
        found++;
      }
  EXPECT_EQ(found, 3668);
  int used = 0;
  for (int i = 0; i < 8192; i++)
    if (cuckooMove[i]) {
      used++;
      EXPECT_TRUE(cuckoo_h1(cuckoo[i]) == i || cuckoo_h2(cuckoo[i]) == i) << i;
    }
  EXPECT_EQ(used, 3668);
}

TEST(PositionSet, StartPosition) {
  auto pos = make_position(START_POSITION);
  const PlyState* st = pos->state;
  EXPECT_EQ(popcount(pieces(pos.get())), 32);
  EXPECT_EQ(st->castlingRights, ANY_CASTLING);
  EXPECT_EQ(st->epSquare, 0);
  EXPECT_EQ(st->halfmoveClock, 0);
  EXPECT_EQ(st->repetitionWindow, 0);
  EXPECT_EQ(pos->gamePlies, 0);
  EXPECT_EQ(st->checkers, 0u);
  EXPECT_EQ(st->key, 0x8F8F01D4562F59FBULL);
  Key pawnKey = zob.noPawns;
  for (Square s = sq("a2"); s <= sq("h2"); s++) pawnKey ^= zob.psq[W_PAWN][s] ^ zob.psq[B_PAWN][s + 40];
  EXPECT_EQ(st->pawnKey, pawnKey);
  EXPECT_EQ(st->psqScore, 0);  // the set-up is symmetric
  uint32_t side = 2 * 781 + 2 * 825 + 2 * 1276 + 2538;
  EXPECT_EQ(st->pieceMaterial, side | side << 16);
  EXPECT_EQ(fen_of(pos.get()), START_POSITION);

  // Piece lists: the kings in their fixed slots, every occupied square found again through its slot.
  EXPECT_EQ(pos->pieceSquares[96], sq("e1"));
  EXPECT_EQ(pos->pieceSquares[224], sq("e8"));
  EXPECT_EQ(piece_count(pos.get(), W_PAWN), 8);
  EXPECT_EQ(piece_count(pos.get(), B_QUEEN), 1);
  EXPECT_EQ(pos->pieceSquares[16 * W_QUEEN + 1], SQ_NONE);
  for (Square s = 0; s < 64; s++) {
    Piece pc = piece_on(pos.get(), s);
    if (!pc) continue;
    EXPECT_EQ(pos->pieceSquares[pos->squareSlot[s]], s);
    EXPECT_GE(pos->squareSlot[s], 16 * pc);
    EXPECT_LT(pos->squareSlot[s], pos->pieceSlotEnd[pc]);
  }

  // Castling set-up.
  EXPECT_EQ(pos->castlingMask[sq("e1")], WHITE_OO | WHITE_OOO);
  EXPECT_EQ(pos->castlingMask[sq("h1")], WHITE_OO);
  EXPECT_EQ(pos->castlingMask[sq("a8")], BLACK_OOO);
  EXPECT_EQ(pos->castlingMask[sq("e2")], 0);
  EXPECT_EQ(pos->castlingRook[WHITE_OOO], sq("a1"));
  EXPECT_EQ(pos->castlingRook[BLACK_OO], sq("h8"));
  EXPECT_EQ(pos->castlingClearSquares[WHITE_OO], squares("f1 g1"));
  EXPECT_EQ(pos->castlingClearSquares[WHITE_OOO], squares("b1 c1 d1"));
  EXPECT_EQ(pos->castlingClearSquares[BLACK_OOO], squares("b8 c8 d8"));
}

TEST(PositionSet, MaterialKeyLayout) {
  struct {
    const char* fen;
    int total;
    int counts[10];  // white P N B R Q, black P N B R Q
  } const cases[] = {
      {START_POSITION, 32, {8, 2, 2, 2, 1, 8, 2, 2, 2, 1}},
      {"4k3/8/8/8/8/8/8/QQ2K2r w - - 0 1", 5, {0, 0, 0, 0, 2, 0, 0, 0, 1, 0}},
      {"8/8/8/8/8/8/8/K6k w - - 0 1", 2, {}},
  };
  const uint16_t constant[10] = {0x5ced, 0xe173, 0xd64d, 0xab88, 0x680b, 0xf219, 0xbb14, 0x58df, 0xa15f, 0x7c94};
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    uint64_t key = pos->state->materialKey;
    EXPECT_EQ(key & 0xFF, uint64_t(c.total)) << c.fen;
    uint16_t top = 0;
    for (int i = 0; i < 10; i++) {
      EXPECT_EQ((key >> (8 + 4 * i)) & 0xF, uint64_t(c.counts[i])) << c.fen << " field " << i;
      top = uint16_t(top + c.counts[i] * constant[i]);
    }
    EXPECT_EQ(key >> 48, top) << c.fen;
  }
}

struct RoundTrip {
  const char* fen;
  bool chess960;
  const char* expected;  // nullptr: the input itself
};

TEST(PositionSet, FenRoundTrips) {
  const RoundTrip cases[] = {
      {START_POSITION, false, nullptr},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, nullptr},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 12 40", false, nullptr},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, nullptr},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", false, nullptr},
      {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3", false, nullptr},
      // Chess960: file letters are written back; "KQkq" names the outermost rooks.
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 9", true, nullptr},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", true, nullptr},
      {"rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", true, "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1"},
      {"1r2k1r1/8/8/8/8/8/8/RR2K2R w KQkq - 0 1", true, "1r2k1r1/8/8/8/8/8/8/RR2K2R w HAgb - 0 1"},
      {"1r2k1r1/8/8/8/8/8/8/RR2K2R w Bg - 0 1", true, nullptr},
      // Standard output writes the letters whatever the input used.
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
      // Missing and out-of-range counters.
      {"8/8/8/8/8/8/8/K6k b - -", false, "8/8/8/8/8/8/8/K6k b - - 0 1"},
      {"8/8/8/8/8/8/8/K6k w - - 300 7", false, "8/8/8/8/8/8/8/K6k w - - 255 7"},  // the counter stops at 255
      {"8/8/8/8/8/8/8/K6k w - - 5 0", false, "8/8/8/8/8/8/8/K6k w - - 5 1"},
      {"8/8/8/8/8/8/8/K6k w", false, "8/8/8/8/8/8/8/K6k w - - 0 1"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen, c.chess960);
    EXPECT_EQ(fen_of(pos.get()), c.expected ? c.expected : c.fen) << c.fen;
  }
}

TEST(PositionSet, Chess960CastlingRooks) {
  auto pos = make_position("1r2k1r1/8/8/8/8/8/8/RR2K2R w KQkq - 0 1", true);
  EXPECT_EQ(pos->state->castlingRights, ANY_CASTLING);
  EXPECT_EQ(pos->castlingRook[WHITE_OO], sq("h1"));
  EXPECT_EQ(pos->castlingRook[WHITE_OOO], sq("a1"));
  EXPECT_EQ(pos->castlingRook[BLACK_OO], sq("g8"));
  EXPECT_EQ(pos->castlingRook[BLACK_OOO], sq("b8"));
  // The rook's path to d1 and the king's path to c1, without the two pieces themselves.
  EXPECT_EQ(pos->castlingClearSquares[WHITE_OOO], squares("b1 c1 d1"));
  EXPECT_EQ(pos->castlingClearSquares[BLACK_OO], squares("f8"));

  // King on g1 castling with the rook on h1: only f1 must be empty.
  auto g = make_position("6k1/8/8/8/8/8/8/4R1KR w H - 0 1", true);
  EXPECT_EQ(g->castlingClearSquares[WHITE_OO], squares("f1"));
  EXPECT_EQ(g->castlingMask[sq("g1")], WHITE_OO);
}

TEST(PositionSet, CastlingLettersWithoutTheirPiecesAreDropped) {
  struct {
    const char* fen;
    bool chess960;
    int rights;
  } const cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, ANY_CASTLING},
      {"r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1", false, BLACK_OO | BLACK_OOO},   // white king off its rank
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", false, WHITE_OO | BLACK_OOO},     // no rook on a1 or h8
      {"r3k2n/8/8/8/8/8/8/R3K2r w KQkq - 0 1", false, WHITE_OOO | BLACK_OOO},  // wrong pieces in the corners
      {"4k3/8/8/8/8/8/8/R3K2R w DFGc - 0 1", true, 0},                         // files without rooks
      {"4k3/8/8/8/8/8/8/R3K2R w Ah - 0 1", true, WHITE_OOO},
      {"8/8/8/8/8/8/8/K6k w KQkq - 0 1", false, 0},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen, c.chess960);
    EXPECT_EQ(pos->state->castlingRights, c.rights) << c.fen;
    // The key and the masks know only the rights that were kept.
    EXPECT_EQ(pos->state->key, make_position(fen_of(pos.get()), c.chess960)->state->key) << c.fen;
    for (Square s = 0; s < 64; s++) EXPECT_EQ(pos->castlingMask[s] & ~c.rights, 0) << c.fen << " " << s;
  }
}

// The FEN with its field number `index` (0 = placement) replaced.
std::string with_field(const std::string& fen, int index, const std::string& value) {
  std::istringstream in(fen);
  std::string out, field;
  for (int i = 0; in >> field; i++) out += (i ? " " : "") + (i == index ? value : field);
  return out;
}

TEST(PositionSet, EnPassantSquareKeptOnlyWhenACaptureExists) {
  struct {
    const char* fen;
    const char* ep;  // nullptr: none
  } const cases[] = {
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "d6"},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 3", nullptr},  // no pawn attacks e6
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d3 0 3", nullptr},  // wrong rank for White
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq x6 0 3", nullptr},
      {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3", "d3"},
      {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d6 0 3", nullptr},
      // A pawn attacks the square, but no pawn could just have passed over it.
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", nullptr},     // nothing on d5 to take
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", nullptr},  // d6 occupied
      {"4k3/3b4/8/3pP3/8/8/8/4K3 w - d6 0 1", nullptr},  // d7 occupied: d5 never stood there
      {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", nullptr},    // our own pawn on d5
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    EXPECT_EQ(pos->state->epSquare, c.ep ? sq(c.ep) : 0) << c.fen;
    Key withoutEp = make_position(with_field(c.fen, 3, "-"))->state->key;
    EXPECT_EQ(pos->state->key, withoutEp ^ (c.ep ? zob.enpassant[file_of(sq(c.ep))] : 0)) << c.fen;
    // Without a usable square no en-passant capture is generated.
    bool epGenerated = false;
    for (Move m : generated(pos.get(), generate_legal)) epGenerated |= type_of_move(m) == EN_PASSANT;
    EXPECT_EQ(epGenerated, c.ep != nullptr) << c.fen;
  }
}

TEST(PositionSet, GamePlies) {
  struct {
    const char* fen;
    int plies;
  } const cases[] = {
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", 4},
      {"8/8/8/8/8/8/8/K6k b - -", 1},
      {"8/8/8/8/8/8/8/K6k w - - 0 1", 0},
      {"8/8/8/8/8/8/8/K6k b - - 0 40", 79},
      {"8/8/8/8/8/8/8/K6k w - - 0 0", 0},
      {"8/8/8/8/8/8/8/K6k w - - 0 65537", 0},  // the move number is kept in 16 bits
  };
  for (const auto& c : cases) EXPECT_EQ(make_position(c.fen)->gamePlies, c.plies) << c.fen;
}

TEST(PositionSet, MalformedPlacementIsContained) {
  struct {
    const char* fen;
    const char* expected;
  } const cases[] = {
      // A piece past h8 and pieces below a1 fall off the board; the rest keep counting squares.
      {"7pp/8/8/8/8/8/8/K6k w - - 0 1", "7p/8/8/8/8/8/k7/1K6 w - - 0 1"},
      {"8/8/8/8/8/8/8/8/8/K6k w - - 0 1", "8/8/8/8/8/8/8/8 w - - 0 1"},
      // Seventeen knights of one colour: the last one has no slot.
      {"NNNNNNNN/NNNNNNNN/N7/8/8/8/8/K6k w - - 0 1", "NNNNNNNN/NNNNNNNN/8/8/8/8/8/K6k w - - 0 1"},
      // Leading blanks before the placement are skipped.
      {"  4k3/8/8/8/8/8/8/4K3 b - - 3 9", "4k3/8/8/8/8/8/8/4K3 b - - 3 9"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    EXPECT_EQ(fen_of(pos.get()), c.expected) << c.fen;
    EXPECT_LE(piece_count(pos.get(), W_KNIGHT), 16);
  }
}

TEST(PositionSet, CheckersAndCheckInfo) {
  struct {
    const char* fen;
    const char* checkers;
  } const cases[] = {
      {START_POSITION, ""},
      {"4k3/8/8/8/8/5n2/8/4K2r w - - 0 1", "f3 h1"},
      {"8/8/8/8/8/3k4/4P3/4K3 b - - 0 1", "e2"},
      {"4k3/8/8/1B6/8/8/8/4K3 b - - 0 1", "b5"},
      {"4k3/4p3/8/8/8/8/4R3/4K3 b - - 0 1", ""},
      {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", "e2"},
  };
  for (const auto& c : cases) EXPECT_EQ(make_position(c.fen)->state->checkers, squares(c.checkers)) << c.fen;

  // Blockers of both colours; two pieces on a line pin nothing.
  auto pos = make_position("1Q2r2k/8/8/4p2P/1b5q/6P1/3N1P2/B3K3 w - - 0 1");
  const PlyState* st = pos->state;
  EXPECT_EQ(st->kingBlockers[WHITE], squares("d2 e5"));
  EXPECT_EQ(st->kingPinners[WHITE], squares("b4"));
  EXPECT_EQ(st->kingBlockers[BLACK], squares("e5 e8"));
  EXPECT_EQ(st->kingPinners[BLACK], squares("a1 b8"));
  EXPECT_EQ(st->enemyKingSquare, sq("h8"));
  EXPECT_EQ(st->checkingSquares[PAWN], squares("g7"));
  EXPECT_EQ(st->checkingSquares[KNIGHT], squares("f7 g6"));
  EXPECT_EQ(st->checkingSquares[BISHOP], squares("g7 f6 e5"));
  EXPECT_EQ(st->checkingSquares[ROOK], squares("g8 f8 e8 h7 h6 h5"));
  EXPECT_EQ(st->checkingSquares[QUEEN], squares("g7 f6 e5 g8 f8 e8 h7 h6 h5"));
  EXPECT_EQ(st->checkingSquares[KING], 0u);

  Bitboard pinners;
  EXPECT_EQ(slider_blockers(pos.get(), pieces_c(pos.get(), BLACK), sq("e1"), &pinners), squares("d2 e5"));
  EXPECT_EQ(pinners, squares("b4"));
  // Restricted to the rook, only its line counts.
  EXPECT_EQ(slider_blockers(pos.get(), squares("e8"), sq("e1"), &pinners), squares("e5"));
  EXPECT_EQ(pinners, 0u);

  // Recomputing from the board restores the check information and keeps checkers.
  PlyState* mutable_st = pos->state;
  mutable_st->kingBlockers[WHITE] = mutable_st->kingPinners[BLACK] = ~0ULL;
  mutable_st->checkingSquares[ROOK] = 0;
  mutable_st->enemyKingSquare = SQ_A1;
  mutable_st->checkers = squares("a1");
  pos_set_check_info(pos.get());
  EXPECT_EQ(st->kingBlockers[WHITE], squares("d2 e5"));
  EXPECT_EQ(st->kingPinners[BLACK], squares("a1 b8"));
  EXPECT_EQ(st->checkingSquares[ROOK], squares("g8 f8 e8 h7 h6 h5"));
  EXPECT_EQ(st->enemyKingSquare, sq("h8"));
  EXPECT_EQ(st->checkers, squares("a1"));
}

}  // namespace
