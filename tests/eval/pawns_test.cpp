// Pawn entries: structure scores, passed pawns, file masks, and the king shelter.
#include "eval/pawns.h"

#include <gtest/gtest.h>

#include "eval_support.h"

namespace {

constexpr Square sq(const char* s) { return make_square(s[0] - 'a', s[1] - '1'); }

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b = 0;
  for (const char* n : names) b |= sq_bb(sq(n));
  return b;
}

TEST(EvalPawns, NoPawns) {
  EvalPosition pos("4k3/8/8/8/8/8/8/4K3 w - -");
  const PawnEntry* e = pawn_probe(pos.get());
  EXPECT_EQ(e->key, pos->state->pawnKey);
  EXPECT_EQ(e->structure, SCORE_ZERO);
  EXPECT_EQ(e->semiOpenFiles[WHITE], 0xFF);
  EXPECT_EQ(e->semiOpenFiles[BLACK], 0xFF);
  EXPECT_EQ(e->openFileCount, 8);
  EXPECT_EQ(e->passedCount + e->blockedCount, 0);
  EXPECT_EQ(e->shelterKingSquare[WHITE], SQ_NONE);
  EXPECT_EQ(e->shelterKingSquare[BLACK], SQ_NONE);

  // Shelter of e1 over files d, e, f without pawns: 5 + (-39 - 39 - 10) - (-15 - 15 - 6); eg 5 - 16 x 6.
  PawnEntry* pe = pawn_probe(pos.get());
  EXPECT_EQ(do_king_safety_white(pe, pos.get(), sq("e1")), make_score(-47, 5 - 96));
  EXPECT_EQ(do_king_safety_black(pe, pos.get(), sq("e8")), make_score(-47, 5 - 96));
  EXPECT_EQ(pe->shelterKingSquare[WHITE], sq("e1"));
  EXPECT_EQ(pe->shelterKingSquare[BLACK], sq("e8"));
}

TEST(EvalPawns, StartPosition) {
  EvalPosition pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const PawnEntry* e = pawn_probe(pos.get());
  EXPECT_EQ(e->structure, SCORE_ZERO);
  // Every pawn is opposed with a phalanx neighbour: Connected[1] x 2 = 14, eg 14 x (1 - 2) / 4 = -3.
  EXPECT_EQ(pawn_structure_score(pos.get(), WHITE), score_mul(make_score(14, -3), 8));
  EXPECT_EQ(pawn_structure_score(pos.get(), BLACK), score_mul(make_score(14, -3), 8));
  EXPECT_EQ(e->attacks[WHITE], Rank1BB << 16);
  EXPECT_EQ(e->attacks[BLACK], Rank1BB << 40);
  EXPECT_EQ(e->semiOpenFiles[WHITE], 0);
  EXPECT_EQ(e->openFileCount, 0);
  EXPECT_EQ(e->pawnsOnColor[WHITE][0], 4);
  EXPECT_EQ(e->pawnsOnColor[WHITE][1], 4);
  EXPECT_EQ(e->passed[WHITE] | e->passed[BLACK], 0u);
}

struct StructureCase {
  const char* fen;
  Score white;  // White's structure score alone
  Bitboard passedWhite;
  const char* what;
};

TEST(EvalPawns, StructureTerms) {
  const StructureCase cases[] = {
      {"4k3/8/3p4/8/3P4/8/8/4K3 w - -", make_score(-5, -17), 0, "isolated, opposed"},
      {"4k3/8/8/8/3P4/8/8/4K3 w - -", make_score(-20, -42), squares({"d4"}), "isolated, unopposed, passed"},
      // d4: doubled (isolated, opposed, own pawn behind) and doubled again without support; d3: isolated.
      {"4k3/8/3p4/8/3P4/3P4/8/4K3 w - -", make_score(-22 - 5, -110 - 17), 0, "doubled isolated pawns"},
      // c4 supported by d3: 11 x 2 + 21 = 43, eg 43 / 4; d3 backward against e5 and unopposed.
      {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - -", make_score(43 - 23, 10 - 52), squares({"c4"}), "supported and backward"},
      {"4k3/8/8/3p1p2/4P3/8/8/4K3 w - -", make_score(-20 - 2, -42 - 54), squares({"e4"}), "two levers"},
      {"4k3/8/4p3/4P3/8/8/8/4K3 w - -", make_score(-5 - 13, -17 - 4), 0, "blocked on the fifth"},
      {"4k3/4p3/4P3/8/8/8/8/4K3 w - -", make_score(-5 - 4, -17 + 3), 0, "blocked on the sixth"},
      // Phalanx on the fifth, opposed once: Connected[4] x (2 + 1 - 1) and x (2 + 1).
      {"4k3/3p4/8/3PP3/8/8/8/4K3 w - -", make_score(48 + 72, 48 * 2 / 4 + 72 * 2 / 4), squares({"e5"}), "phalanx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EvalPosition pos(c.fen);
    const PawnEntry* e = pawn_probe(pos.get());
    EXPECT_EQ(pawn_structure_score(pos.get(), WHITE), c.white);
    EXPECT_EQ(e->structure, pawn_structure_score(pos.get(), WHITE) - pawn_structure_score(pos.get(), BLACK));
    EXPECT_EQ(e->passed[WHITE], c.passedWhite);
    EXPECT_EQ(e->passedCount, popcount(e->passed[WHITE] | e->passed[BLACK]));
  }
}

TEST(EvalPawns, PassedThroughASupporter) {
  // e5 blocked by e6 and supported by d4 is passed when d5 is free and not attacked twice.
  const struct {
    const char* fen;
    Bitboard passed;
  } cases[] = {
      {"4k3/8/4p3/4P3/3P4/8/8/4K3 w - -", squares({"e5"})},
      {"4k3/8/2p1p3/4P3/3P4/8/8/4K3 w - -", 0},  // d5 attacked by c6 and e6
      {"4k3/8/4p3/3pP3/3P4/8/8/4K3 w - -", 0},   // d5 held by a black pawn
      {"4k3/8/8/4p3/4P3/3P4/8/4K3 w - -", 0},    // e4 on the fourth rank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(pawn_probe(EvalPosition(c.fen).get())->passed[WHITE], c.passed);
  }
}

TEST(EvalPawns, EntrySets) {
  EvalPosition pos("4k3/8/8/4p3/2P5/3P4/8/4K3 w - -");
  const PawnEntry* e = pawn_probe(pos.get());
  EXPECT_EQ(e->semiOpenFiles[WHITE], 0xF3);
  EXPECT_EQ(e->semiOpenFiles[BLACK], 0xEF);
  EXPECT_EQ(e->openFileCount, 5);
  EXPECT_EQ(e->pawnsOnColor[WHITE][0], 2);  // c4 and d3 are light squares
  EXPECT_EQ(e->pawnsOnColor[WHITE][1], 0);
  EXPECT_EQ(e->pawnsOnColor[BLACK][1], 1);
  EXPECT_EQ(e->attacks[WHITE], squares({"b5", "d5", "c4", "e4"}));
  // The backward d3 adds no span; c4 adds the files b and d in front of it.
  EXPECT_EQ(e->attackSpan[WHITE], e->attacks[WHITE] | PawnAttackSpan[WHITE][sq("c4")]);
  EXPECT_EQ(e->attackSpan[BLACK], e->attacks[BLACK]);  // e5 is backward: d3 attacks its stop square

  // Blocked: stop square held by an enemy pawn, or attacked by two of them.
  EXPECT_EQ(pawn_probe(EvalPosition("4k3/8/4p3/4P3/8/8/8/4K3 w - -").get())->blockedCount, 2);
  EXPECT_EQ(pawn_probe(EvalPosition("4k3/8/2p1p3/8/3P4/8/8/4K3 w - -").get())->blockedCount, 1);
}

struct ShelterCase {
  const char* fen;
  Color us;
  Score expected;
  const char* what;
};

TEST(EvalPawns, KingShelter) {
  const ShelterCase cases[] = {
      {"4k3/8/8/8/8/8/PPP5/K7 w - -", WHITE, make_score(97, -11), "king a1: files a to c"},
      {"4k3/8/8/8/8/8/PPPP4/K7 w - -", WHITE, make_score(97, -11), "the d-pawn is outside the shelter of a1"},
      {"7k/5ppp/8/8/8/8/8/K7 b - -", BLACK, make_score(97, -11), "king h8 mirrors a1"},
      {"4k3/8/8/8/8/8/5PPP/4K2R w K -", WHITE, make_score(97, -11), "may castle short: g1 counts"},
      {"4k3/8/8/8/8/8/5PPP/4K2R w - -", WHITE, make_score(38, -11), "no castling: e1 counts"},
      {"4k3/8/8/8/8/8/PPP5/R3K3 w Q -", WHITE, make_score(77, -27), "may castle long: c1, pawns two away"},
      {"6k1/8/8/8/6p1/6P1/5P1P/6K1 w - -", WHITE, make_score(127, -26), "blocked storm on g4"},
      {"6k1/8/8/8/8/7p/5PP1/6K1 w - -", WHITE, make_score(157, -11), "a pawn attacked by the storm gives no shelter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EvalPosition pos(c.fen);
    PawnEntry* e = pawn_probe(pos.get());
    Square ksq = king_square(pos.get(), c.us);
    Score s = c.us == WHITE ? do_king_safety_white(e, pos.get(), ksq) : do_king_safety_black(e, pos.get(), ksq);
    EXPECT_EQ(mg_value(s), mg_value(c.expected));
    EXPECT_EQ(eg_value(s), eg_value(c.expected));
    EXPECT_EQ(e->shelterKingSquare[c.us], ksq);
    EXPECT_EQ(e->shelterCastling[c.us], pos->state->castlingRights & (3 << (2 * c.us)));
  }
}

}  // namespace
