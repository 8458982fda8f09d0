// Making and unmaking moves: keys, counters, changed pieces, castling, the null move, check tests.
#include <gtest/gtest.h>

#include "board/psqt.h"
#include "board/zobrist.h"
#include "board_helpers.h"

namespace {

// The incrementally kept head equals a fresh set-up of the same FEN.
void expect_state_matches_fen(const Position* pos, const std::string& where) {
  // The same Chess960 flag goes into the re-parse, so castling rights are read under the same
  // rules. Set-up computes these fields from the board, so any term do_move or undo_move forgot or
  // applied twice shows up as a difference.
  auto fresh = make_position(fen_of(pos), pos->isChess960);
  const PlyState *a = pos->state, *b = fresh->state;
  EXPECT_EQ(a->key, b->key) << where;
  EXPECT_EQ(a->pawnKey, b->pawnKey) << where;
  EXPECT_EQ(a->materialKey, b->materialKey) << where;
  EXPECT_EQ(a->psqScore, b->psqScore) << where;
  EXPECT_EQ(a->pieceMaterial, b->pieceMaterial) << where;
  EXPECT_EQ(a->checkers, b->checkers) << where;
  EXPECT_EQ(a->castlingRights, b->castlingRights) << where;
}

TEST(DoMove, DoublePushWithoutEnemyPawnNearby) {
  auto pos = make_position(START_POSITION);
  // Copied by value, because after do_move pos->state points at another entry.
  Key before = pos->state->key;
  uint64_t nodes = pos->nodes;
  Move m = legal_move(pos.get(), "e2e4");
  do_move(pos.get(), m, gives_check(pos.get(), m));
  const PlyState* st = pos->state;
  // Set-up leaves the root at entry 10 and each move pushes one entry. The entries below the root
  // exist so that code may look back from it, as reading (state - 1)->moveListEnd does.
  EXPECT_EQ(st, pos->stateStack + 11);
  // No black pawn on d4 or f4 could capture, so no en passant square is recorded despite the
  // double push. Zero is a1, which can never be such a target, so it can stand for none.
  EXPECT_EQ(st->epSquare, 0);
  EXPECT_EQ(st->halfmoveClock, 0);
  EXPECT_EQ(st->repetitionWindow, 0);
  EXPECT_EQ(st->captured, NO_PIECE);
  // XOR removes the pawn from e2, adds it on e4 and flips the side. There is no en passant term
  // because epSquare stayed 0, and no castling term because the rights are unchanged.
  EXPECT_EQ(st->key, before ^ zob.side ^ zob.psq[W_PAWN][sq("e2")] ^ zob.psq[W_PAWN][sq("e4")]);
  EXPECT_EQ(st->changedPieces.count, 1);
  EXPECT_EQ(st->changedPieces.piece[0], W_PAWN);
  EXPECT_EQ(st->changedPieces.from[0], sq("e2"));
  EXPECT_EQ(st->changedPieces.to[0], sq("e4"));
  // do_move only notes which pieces changed; the new entry's accumulator still has to be computed
  // from that.
  EXPECT_FALSE(st->accumulatorComputed);
  EXPECT_EQ(stm(pos.get()), BLACK);
  EXPECT_EQ(pos->nodes, nodes + 1);
  EXPECT_EQ(pos->gamePlies, 0);  // counted by the position command, not here
  EXPECT_EQ(fen_of(pos.get()), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  expect_state_matches_fen(pos.get(), "e2e4");
}

TEST(DoMove, EnPassantCaptureAndUndo) {
  auto pos = make_position(START_POSITION);
  // White's pawn on e5 stands beside f5, so this double push, unlike the one in the test above,
  // does set the square.
  play(pos.get(), "e2e4 d7d5 e4e5 f7f5");
  EXPECT_EQ(pos->state->epSquare, sq("f6"));
  expect_state_matches_fen(pos.get(), "after f7f5");
  std::string fenBefore = fen_of(pos.get());
  Key keyBefore = pos->state->key;

  Move m = legal_move(pos.get(), "e5f6");
  ASSERT_EQ(type_of_move(m), EN_PASSANT);
  do_move(pos.get(), m, gives_check(pos.get(), m));
  const PlyState* st = pos->state;
  // The victim stands on f5, not on the destination f6, so it has to be cleared separately from
  // the capturing pawn's arrival.
  EXPECT_EQ(piece_on(pos.get(), sq("f5")), NO_PIECE);
  EXPECT_EQ(piece_on(pos.get(), sq("f6")), W_PAWN);
  EXPECT_EQ(st->captured, B_PAWN);
  EXPECT_EQ(st->epSquare, 0);
  // The mover comes first and the captured pawn second, with SQ_NONE as its destination because it
  // leaves the board.
  ASSERT_EQ(st->changedPieces.count, 2);
  EXPECT_EQ(st->changedPieces.piece[0], W_PAWN);
  EXPECT_EQ(st->changedPieces.from[0], sq("e5"));
  EXPECT_EQ(st->changedPieces.to[0], sq("f6"));
  EXPECT_EQ(st->changedPieces.piece[1], B_PAWN);
  EXPECT_EQ(st->changedPieces.from[1], sq("f5"));
  EXPECT_EQ(st->changedPieces.to[1], SQ_NONE);
  EXPECT_EQ(piece_count(pos.get(), B_PAWN), 7);
  expect_state_matches_fen(pos.get(), "e5f6");

  undo_move(pos.get(), m);
  EXPECT_EQ(fen_of(pos.get()), fenBefore);
  EXPECT_EQ(pos->state->key, keyBefore);
  EXPECT_EQ(piece_on(pos.get(), sq("f5")), B_PAWN);
  EXPECT_EQ(piece_count(pos.get(), B_PAWN), 8);
  // pieceSquares and squareSlot must stay inverse to each other. The restored pawn may sit in
  // another slot than before, so only the round trip through both arrays is checked.
  EXPECT_EQ(pos->pieceSquares[pos->squareSlot[sq("f5")]], sq("f5"));
}

TEST(DoMove, PromotionsRecordTheChangedPieces) {
  // Entries come in a fixed order: the pawn leaving, then a captured piece if there is one, then
  // the promoted piece appearing. A promotion is thus two or three entries, never a pawn that
  // turns into a queen within one entry.
  struct {
    const char* fen;
    const char* move;
    int count;
    Piece piece[3];
    const char* from[3];  // "" for SQ_NONE
    const char* to[3];
    // Capturing a rook on its home square also drops that castling right: b7a8n removes q and
    // g2h1r removes K. The clock falls from 9 to 0 on b7b8q. The move number stays 1 even after
    // Black's move, since do_move does not count game plies.
    const char* after;
  } const cases[] = {
      {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1",
       "b7a8n",
       3,
       {W_PAWN, B_ROOK, W_KNIGHT},
       {"b7", "a8", ""},
       {"", "", "a8"},
       "N3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 9 1",
       "b7b8q",
       2,
       {W_PAWN, W_QUEEN},
       {"b7", ""},
       {"", "b8"},
       "1Q2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/8/8/8/8/8/6p1/4K2R b K - 0 1",
       "g2h1r",
       3,
       {B_PAWN, W_ROOK, B_ROOK},
       {"g2", "h1", ""},
       {"", "", "h1"},
       "4k3/8/8/8/8/8/8/4K2r w - - 0 1"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen);
    std::string fenBefore = fen_of(pos.get());
    Move m = legal_move(pos.get(), c.move);
    // Stops here when the move is not found, so that MOVE_NONE never reaches do_move.
    ASSERT_NE(m, MOVE_NONE) << c.move;
    do_move(pos.get(), m, gives_check(pos.get(), m));
    // Refers into the entry that do_move pushed, so it has to be read before undo_move steps back.
    const ChangedPieces& cp = pos->state->changedPieces;
    ASSERT_EQ(cp.count, c.count) << c.move;
    // Bounded by count because the unused third entry of a two-entry case holds null pointers,
    // which the checks below would dereference.
    for (int i = 0; i < c.count; i++) {
      EXPECT_EQ(cp.piece[i], c.piece[i]) << c.move << " entry " << i;
      EXPECT_EQ(cp.from[i], *c.from[i] ? sq(c.from[i]) : SQ_NONE) << c.move << " entry " << i;
      EXPECT_EQ(cp.to[i], *c.to[i] ? sq(c.to[i]) : SQ_NONE) << c.move << " entry " << i;
    }
    EXPECT_EQ(fen_of(pos.get()), c.after) << c.move;
    expect_state_matches_fen(pos.get(), c.move);
    undo_move(pos.get(), m);
    EXPECT_EQ(fen_of(pos.get()), fenBefore) << c.move;
  }
}

TEST(DoMove, Castling) {
  // Whatever the start squares, the king ends on the g or c file and the rook on f or d. With b8e8
  // the rook stands to the king's right, so the king goes to g8 and the rook from e8 to f8. Every
  // case also raises the clock by one, as castling is no pawn move or capture.
  struct {
    const char* fen;
    bool chess960;
    const char* move;
    const char* after;
  } const cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", false, "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 4 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", false, "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 4 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", false, "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 4 1"},
      // Chess960: the king stays on g1; the rook lands where the king stood; king and rook swap.
      {"6k1/8/8/8/8/8/8/4R1KR w H - 0 1", true, "g1h1", "6k1/8/8/8/8/8/8/4RRK1 b - - 1 1"},
      {"6k1/8/8/8/8/8/8/5K1R w H - 0 1", true, "f1h1", "6k1/8/8/8/8/8/8/5RK1 b - - 1 1"},
      {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", true, "d1c1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
      {"rk2r3/8/8/8/8/8/8/RK5R b ae - 0 1", true, "b8e8", "r4rk1/8/8/8/8/8/8/RK5R w - - 1 1"},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen, c.chess960);
    std::string fenBefore = fen_of(pos.get());
    Move m = legal_move(pos.get(), c.move);
    ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.move;
    ASSERT_EQ(type_of_move(m), CASTLING);
    do_move(pos.get(), m, gives_check(pos.get(), m));
    EXPECT_EQ(fen_of(pos.get()), c.after) << c.fen << " " << c.move;
    // Two entries are expected even for g1h1, where the king does not move.
    EXPECT_EQ(pos->state->changedPieces.count, 2);
    EXPECT_EQ(type_of(pos->state->changedPieces.piece[0]), KING);
    EXPECT_EQ(type_of(pos->state->changedPieces.piece[1]), ROOK);
    // A castling move stores the rook's square as its destination, so to_sq(m) is where the rook
    // came from, not where the king lands.
    EXPECT_EQ(pos->state->changedPieces.from[1], to_sq(m));
    // The encoded destination holds a piece of the mover's own side, which must not be taken for a
    // capture.
    EXPECT_EQ(pos->state->captured, NO_PIECE);
    expect_state_matches_fen(pos.get(), c.move);
    // When king and rook swap squares or one lands where the other stood, updating them in the
    // wrong order could overwrite a slot. Every occupied square must still lead back to itself.
    for (Square s = 0; s < 64; s++)
      if (piece_on(pos.get(), s)) {
        EXPECT_EQ(pos->pieceSquares[pos->squareSlot[s]], s) << c.move << " " << s;
      }
    undo_move(pos.get(), m);
    EXPECT_EQ(fen_of(pos.get()), fenBefore) << c.move;
    expect_state_matches_fen(pos.get(), std::string("undo ") + c.move);
  }
}

TEST(DoMove, HalfmoveClockAndRepetitionWindow) {
  struct {
    const char* move;
    // The clock continues from the FEN's 5, while the window starts at 0 on set-up because no
    // earlier positions are on the stack. One reversible move therefore gives 6 and 1.
    int clock, window;
  } const cases[] = {
      {"g1f3", 6, 1},  // quiet piece move
      {"e1c1", 6, 1},  // castling keeps counting
      {"d2d3", 0, 0},  // pawn move
      {"a1a8", 0, 0},  // capture
  };
  for (const auto& c : cases) {
    auto pos = make_position("r3k2r/8/8/8/8/8/3P4/R3K1NR w KQkq - 5 10");
    Move m = legal_move(pos.get(), c.move);
    ASSERT_NE(m, MOVE_NONE) << c.move;
    do_move(pos.get(), m, gives_check(pos.get(), m));
    EXPECT_EQ(pos->state->halfmoveClock, c.clock) << c.move;
    EXPECT_EQ(pos->state->repetitionWindow, c.window) << c.move;
  }
  // The window grows with every reversible move.
  auto pos = make_position(START_POSITION);
  play(pos.get(), "g1f3 g8f6 f3g1 f6g8 b1c3");
  EXPECT_EQ(pos->state->repetitionWindow, 5);
  EXPECT_EQ(pos->state->halfmoveClock, 5);

  // Both stop at their top instead of wrapping below the fifty-move limit; the null move too.
  pos = make_position("8/8/8/8/8/8/8/K6k w - - 250 80");
  // Three rounds of four king moves make 12 plies. The clock would go from 250 to 262 but is held
  // at PLY_COUNTER_MAX, while the window counts from 0 and reaches 12.
  for (int i = 0; i < 3; i++) play(pos.get(), "a1a2 h1h2 a2a1 h2h1");
  EXPECT_EQ(pos->state->halfmoveClock, PLY_COUNTER_MAX);
  EXPECT_EQ(pos->state->repetitionWindow, 12);
  do_null_move(pos.get());
  EXPECT_EQ(pos->state->halfmoveClock, PLY_COUNTER_MAX);
}

TEST(DoMove, NullMove) {
  auto pos = make_position(START_POSITION);
  play(pos.get(), "e2e4 d7d5 e4e5 f7f5");
  PlyState* prev = pos->state;
  ASSERT_EQ(prev->epSquare, sq("f6"));
  // Marks the parent's accumulator as computed and plants a recognisable value, to see whether the
  // null move carries both over.
  prev->accumulatorComputed = true;
  prev->accumulator[1][7] = 1234;
  uint64_t nodes = pos->nodes;

  do_null_move(pos.get());
  const PlyState* st = pos->state;
  EXPECT_EQ(st, prev + 1);
  // Passing gives up the en passant right, so its file leaves the key together with the change of
  // side.
  EXPECT_EQ(st->key, prev->key ^ zob.side ^ zob.enpassant[FILE_F]);
  EXPECT_EQ(st->epSquare, 0);
  // The window restarts, so a search for repetitions does not reach back across the null move,
  // although the clock goes on counting.
  EXPECT_EQ(st->repetitionWindow, 0);
  EXPECT_EQ(st->halfmoveClock, prev->halfmoveClock + 1);
  EXPECT_EQ(st->pawnKey, prev->pawnKey);
  EXPECT_EQ(st->materialKey, prev->materialKey);
  EXPECT_EQ(stm(pos.get()), BLACK);
  // Unlike do_move, a null move is not counted as a node.
  EXPECT_EQ(pos->nodes, nodes);
  // No piece moved, so the parent's accumulator is still right for the new entry and is copied
  // instead of being left uncomputed.
  EXPECT_TRUE(st->accumulatorComputed);
  EXPECT_EQ(st->accumulator[1][7], 1234);
  // Check information for Black to move: White's king is now the enemy king.
  EXPECT_EQ(st->enemyKingSquare, sq("e1"));
  EXPECT_EQ(st->checkingSquares[KNIGHT], PseudoAttacks[KNIGHT][sq("e1")]);
  EXPECT_EQ(st->key, make_position("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR b KQkq - 1 3")->state->key);

  // Undone by popping the state.
  pos->state--;
  // Popping the entry and flipping the side is enough, as a null move changes nothing on the
  // board.
  pos->sideToMove ^= 1;
  // The next null move reuses the entry that still says computed from the first call, so the flag
  // must be written as false and not merely left alone.
  prev->accumulatorComputed = false;
  do_null_move(pos.get());
  EXPECT_FALSE(pos->state->accumulatorComputed);
}

struct CheckCase {
  const char* fen;
  bool chess960;
  const char* move;
  bool check;
};

TEST(DoMove, GivesCheck) {
  // Occupancy after the move decides. In b7b8q against a king on b1 the line runs through b7,
  // which counts only once the pawn has left it. In e5d6 with a rook on a5 and a king on h5, both
  // pawns leave the rank and open it. In c1d1 the king goes to g1 and the rook to f1, which sees
  // a1 across the emptied d1 and c1.
  const CheckCase cases[] = {
      // Direct and discovered checks by normal moves.
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", false, "e4c5", true},
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", false, "e4d6", true},
      {"4k3/4p3/8/8/8/8/3N4/4R1K1 w - - 0 1", false, "d2f3", false},
      {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", false, "a1a8", true},
      // Promotions, also through the square the pawn leaves.
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8q", true},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8r", true},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8b", false},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8n", false},
      {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", false, "b7b8q", true},
      {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", false, "b7b8r", true},
      {"8/1P6/8/8/8/8/8/1k2K3 w - - 0 1", false, "b7b8b", false},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", false, "b7a8q", true},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", false, "b7a8n", false},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", false, "b7b8n", false},
      {"r1k5/1P6/8/8/8/8/8/4K3 w - - 0 1", false, "b7a8n", false},
      {"r7/1P6/1k6/8/8/8/8/4K3 w - - 0 1", false, "b7a8n", true},
      // En passant: the capturing pawn checks, the captured pawn opens a line, or nothing.
      {"8/2k5/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "e5d6", true},
      {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", false, "e5d6", true},
      {"6k1/8/8/3pP3/8/8/B7/4K3 w - d6 0 1", false, "e5d6", true},
      {"8/8/8/3pP3/8/8/8/k3K3 w - d6 0 1", false, "e5d6", false},
      // Castling: the rook checks from its destination.
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", true},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", true},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", false},
      // Chess960: the rook's origin lies on its line to the king, or the king's destination blocks it.
      {"8/8/8/8/8/8/8/k1KR4 w D - 0 1", true, "c1d1", true},
      {"8/8/8/8/8/8/8/k2RK3 w D - 0 1", true, "e1d1", false},
  };
  for (const auto& c : cases) {
    auto pos = make_position(c.fen, c.chess960);
    Move m = legal_move(pos.get(), c.move);
    ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.move;
    EXPECT_EQ(gives_check(pos.get(), m), c.check) << c.fen << " " << c.move;
    // The special-move routine must also agree for ordinary moves, not just for promotions, en
    // passant and castling.
    EXPECT_EQ(gives_check_special(pos.get(), pos->state, m), c.check) << c.fen << " " << c.move;
    // The flag is passed as true whatever the answer, so that checkers is worked out from the
    // board and gives a verdict independent of the two predictions.
    do_move(pos.get(), m, true);
    EXPECT_EQ(pos->state->checkers != 0, c.check) << "board after " << c.fen << " " << c.move;
  }
}

TEST(DoMove, CheckersOnlyWithTheGivesCheckFlag) {
  auto pos = make_position("4k3/8/8/8/8/8/8/R5K1 w - - 0 1");
  Move m = legal_move(pos.get(), "a1a8");
  do_move(pos.get(), m, true);
  EXPECT_EQ(pos->state->checkers, squares("a8"));
  undo_move(pos.get(), m);
  // do_move relies on the flag: with false it stores no checkers even though the rook on a8
  // attacks the king. Callers must therefore pass what gives_check says. The reused entry held a8
  // before, so the zero has to be written.
  do_move(pos.get(), m, false);
  EXPECT_EQ(pos->state->checkers, 0u);
}

TEST(DoMove, KeyAfterPredictsNormalMoves) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  // Two quiet moves and six captures. None castles, promotes, pushes a pawn two squares or touches
  // a king or rook, so neither castling nor en passant terms change in the key.
  for (const char* text : {"e5f7", "d5e6", "f3f5", "f3h3", "c3b5", "e2a6", "g2h3", "e5g6"}) {
    auto pos = make_position(fen);
    Move m = legal_move(pos.get(), text);
    ASSERT_NE(m, MOVE_NONE) << text;
    // Has to be taken before do_move, since the prediction starts from the position in which the
    // move is still to be played.
    Key predicted = key_after(pos.get(), m);
    do_move(pos.get(), m, gives_check(pos.get(), m));
    EXPECT_EQ(pos->state->key, predicted) << text;
  }
}

}  // namespace
