// Perft counts of well-known positions and of the shared suites, and the incremental state along a walk.
#include "frontend/perft.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/psqt.h"
#include "board/zobrist.h"
#include "moves/movegen.h"
#include "support.h"

namespace {

uint64_t count_leaves(Position* pos, int depth) {
  if (depth == 1) {
    // Move lists of successive plies share one buffer, and each starts where the entry below says
    // the previous one ended. At the root this relies on set-up having filled that entry.
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    // generate_legal returns the end of the list, so the distance from its start is the number of
    // legal moves, and no move has to be made at depth 1.
    return uint64_t(generate_legal(pos, list) - list);
  }
  return perft_helper(pos, depth);
}

struct KnownPerft {
  const char* fen;
  bool chess960;
  int depth;
  uint64_t leaves;
};

// These positions also feed the IncrementalState walks below, which use only the FEN and the
// Chess960 flag.
const KnownPerft kKnown[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1, 20},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 2, 400},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 3, 8902},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 4, 197281},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 5, 4865609},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 4, 4085603},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, 5, 674624},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", false, 4, 422333},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false, 4, 2103487},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false, 4, 3894594},
    // Chess960 starts.
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 1", true, 4, 326672},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 0 1", true, 4, 667366},
    {"qnbbr1kr/pp1ppp1p/4n3/6p1/2p3P1/2PP1P2/PP2P2P/QNBBRNKR w HEhe - 0 1", true, 4, 450189},
};

TEST(Perft, KnownPositions) {
  for (const auto& k : kKnown) {
    auto pos = make_position(k.fen, k.chess960);
    EXPECT_EQ(count_leaves(pos.get(), k.depth), k.leaves) << k.fen << " depth " << k.depth;
  }
}

// The shared suites, sharded so the test runner can spread them over the cores.
class PerftSuite : public ::testing::TestWithParam<int> {};

// Used both as the number of test parameters and as the step through the cases; the two must
// agree, or cases would be skipped or run twice.
constexpr int kShards = 12;

// The X-FEN positions of the tricky suite castle by Chess960 rules.
bool is_chess960_case(const PerftCase& c) {
  // The rfind with position 0 matches only at the start of the id, while :xfen may stand anywhere
  // in it.
  return c.id.rfind("chess960", 0) == 0 || c.id.find(":xfen") != std::string::npos;
}

TEST_P(PerftSuite, EveryListedDepthUpToTenMillionLeaves) {
  auto all = load_all_perft_suites();
  if (all.empty()) GTEST_SKIP() << "shared data folder not found; skipping the perft suites";
  // Shard 3 takes cases 3, 15, 27 and so on, so the shards together cover each case once.
  for (size_t i = GetParam(); i < all.size(); i += kShards) {
    const auto& c = all[i];
    bool chess960 = is_chess960_case(c);
    auto pos = make_position(c.fen, chess960);
    for (auto [depth, leaves] : c.counts) {
      // Skips just this depth and goes on, so the counts need not be sorted by size.
      if (leaves > 10000000) continue;
      // One position serves all depths of a case, so each count relies on the one before having
      // undone its moves completely.
      EXPECT_EQ(count_leaves(pos.get(), depth), leaves) << c.id << " " << c.fen << " d" << depth;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, PerftSuite, ::testing::Range(0, kShards));

// The state after every move must equal what a fresh set-up from its FEN computes, and undo must
// restore the board exactly.
struct Snapshot {
  Bitboard byType[7], byColor[2];
  uint8_t board[64];
  // One sorted list of squares for each piece code.
  std::vector<uint8_t> squaresPerCode[16];
};

Snapshot snapshot(const Position* pos) {
  Snapshot s;
  std::copy(pos->piecesByType, pos->piecesByType + 7, s.byType);
  std::copy(pos->piecesByColor, pos->piecesByColor + 2, s.byColor);
  std::copy(pos->board, pos->board + 64, s.board);
  for (int p = 0; p < 16; p++) {
    // Piece code p owns the slots from 16 * p up to, but not including, pieceSlotEnd[p]; code 3
    // starts at slot 48.
    s.squaresPerCode[p].assign(pos->pieceSquares + 16 * p, pos->pieceSquares + pos->pieceSlotEnd[p]);
    // Undoing a capture may put a piece back into another slot of its list. The order carries no
    // meaning, so it is sorted away before comparing.
    std::sort(s.squaresPerCode[p].begin(), s.squaresPerCode[p].end());
  }
  return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
  return std::equal(a.byType, a.byType + 7, b.byType) && std::equal(a.byColor, a.byColor + 2, b.byColor) &&
         std::equal(a.board, a.board + 64, b.board) &&
         std::equal(a.squaresPerCode, a.squaresPerCode + 16, b.squaresPerCode);
}

void check_incremental(Position* pos, Position* fresh, int depth, const std::string& where, int* failures) {
  // The counter is shared by the whole walk, which gives up after six failures so that one broken
  // update does not flood the log.
  if (*failures > 5) return;
  // fresh is overwritten at every node, so b is valid only until the recursion below.
  pos_set(fresh, fen_of(pos).c_str(), pos->isChess960);
  const PlyState *a = pos->state, *b = fresh->state;
  if (a->key != b->key || a->pawnKey != b->pawnKey || a->materialKey != b->materialKey || a->psqScore != b->psqScore ||
      a->pieceMaterial != b->pieceMaterial || a->checkers != b->checkers || a->castlingRights != b->castlingRights) {
    ADD_FAILURE() << "incremental state differs after " << where << " at " << fen_of(pos);
    ++*failures;
    return;
  }
  // Both arrays must lead back to the same square for every occupied one; Snapshot does not cover
  // squareSlot, so it is checked here.
  for (int i = 0; i < 64; i++)
    if (pos->board[i] && pos->pieceSquares[pos->squareSlot[i]] != i) {
      ADD_FAILURE() << "piece list broken after " << where;
      ++*failures;
      return;
    }
  // Placed after the comparisons, so that the positions at the last ply are checked too, though
  // not expanded.
  if (depth == 0) return;
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = generate_legal(pos, list);
  // Must be set before the first do_move: the child starts its list here, and with a stale end it
  // could overwrite the moves this loop is still walking.
  pos->state->moveListEnd = end;
  // Taken once per node, as each undo has to lead back to this same board.
  Snapshot before = snapshot(pos);
  char buf[8];
  for (ScoredMove* m = list; m < end; m++) {
    do_move(pos, m->move, gives_check(pos, m->move));
    check_incremental(pos, fresh, depth - 1, where + " " + uci_move(buf, m->move, pos->isChess960), failures);
    undo_move(pos, m->move);
    if (!same(before, snapshot(pos))) {
      ADD_FAILURE() << "undo of " << uci_move(buf, m->move, pos->isChess960) << " did not restore " << fen_of(pos);
      ++*failures;
    }
  }
}

class IncrementalState : public ::testing::TestWithParam<int> {};

TEST_P(IncrementalState, MatchesFreshSetUpAlongEveryWalk) {
  auto all = load_all_perft_suites();
  std::vector<std::pair<std::string, bool>> fens;
  // The known positions come first and need no data folder, so this test still has work when the
  // suites are missing.
  for (const auto& k : kKnown) fens.emplace_back(k.fen, k.chess960);
  for (size_t i = 0; i < all.size(); i++) fens.emplace_back(all[i].fen, is_chess960_case(all[i]));
  int failures = 0;
  // Any valid position will do, since check_incremental sets it up anew at each node; reusing one
  // object avoids an allocation per node.
  auto fresh = make_position("8/8/8/8/8/8/8/K6k w - - 0 1");
  // A stride above 1 thins the work: with 2, shard 3 takes positions 3, 27 and 51, and those from
  // 12 to 23 are left out.
  for (size_t i = GetParam(); i < fens.size(); i += kShards * kSlowBuildStride) {
    auto pos = make_position(fens[i].first, fens[i].second);
    check_incremental(pos.get(), fresh.get(), 3, fens[i].first, &failures);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, IncrementalState, ::testing::Range(0, kShards));

}  // namespace
