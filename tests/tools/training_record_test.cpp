// The training record: a position packed into 32 bytes and read back as the trainer reads it.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "tools/datagen/training_record.h"

namespace {

struct RecordCase {
  const char* fen;
  const char* placementAndSide;  // what record_fen gives back
};

const RecordCase kCases[] = {
    // 32 pieces: every nibble of the piece array is used.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
    // Black to move; castling, en passant and counters are not part of the text.
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 3 7",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b - - 0 1"},
    // Kings alone, on the corner squares that bound the occupancy bits.
    {"7k/8/8/8/8/8/8/K7 w - - 0 1", "7k/8/8/8/8/8/8/K7 w - - 0 1"},
    {"K7/8/8/8/8/8/8/7k b - - 12 40", "K7/8/8/8/8/8/8/7k b - - 0 1"},
};

TEST(TrainingRecord, PlacementAndSideSurviveThePacking) {
  for (const RecordCase& c : kCases) {
    PositionPtr pos = make_position(c.fen);
    TrainingRecord r = pack_position(pos.get(), -345, 77);
    char fen[128];
    record_fen(r, fen);
    EXPECT_STREQ(fen, c.placementAndSide) << c.fen;
    EXPECT_EQ(r.score, -345);
    EXPECT_EQ(r.gamePly, 77);
    EXPECT_EQ(r.sideToMove, pos->sideToMove);
    EXPECT_EQ(r.castlingRights, pos->state->castlingRights);
    EXPECT_EQ(r.halfmoveClock, pos->state->halfmoveClock);
  }
}

TEST(TrainingRecord, GamePlyIsCappedAtTheByte) {
  PositionPtr pos = make_position("7k/8/8/8/8/8/8/K7 w - - 0 1");
  EXPECT_EQ(pack_position(pos.get(), 0, 254).gamePly, 254);
  EXPECT_EQ(pack_position(pos.get(), 0, 900).gamePly, 255);
}

}  // namespace
