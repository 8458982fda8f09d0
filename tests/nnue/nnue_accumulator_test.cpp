// The incrementally kept accumulator equals a refresh from scratch after every kind of move.
#include "nnue/nnue_accumulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>

#include "board/notation.h"
#include "moves/movegen.h"
#include "nnue/nnue.h"
#include "nnue/nnue_refresh_cache.h"
#include "nnue_support.h"
#include "support.h"

namespace {

// What brought a position whose accumulator was then updated from its parent's.
enum Kind {
  KIND_CAPTURE,
  KIND_EN_PASSANT,
  KIND_PROMOTION,
  KIND_CASTLING,
  KIND_NULL_MOVE,
  KIND_WHITE_KING,
  KIND_BLACK_KING,
  KIND_FROM_ANCESTOR,  // the parent had no accumulator, the grandparent had one
  KIND_FROM_SCRATCH,   // neither had one
  KIND_NB
};
const char* const KindNames[KIND_NB] = {"capture",    "en passant", "promotion",     "castling",    "null move",
                                        "white king", "black king", "from ancestor", "from scratch"};
constexpr unsigned bit(Kind k) { return 1u << k; }

struct WalkCase {
  const char* fen;
  bool chess960;
  int depth;
  unsigned required;  // kinds the walks over this position must meet
};

const WalkCase WalkCases[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 2,
     bit(KIND_CAPTURE) | bit(KIND_CASTLING) | bit(KIND_NULL_MOVE) | bit(KIND_WHITE_KING) | bit(KIND_BLACK_KING) |
         bit(KIND_FROM_ANCESTOR) | bit(KIND_FROM_SCRATCH)},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false, 3,
     bit(KIND_PROMOTION) | bit(KIND_CAPTURE) | bit(KIND_WHITE_KING) | bit(KIND_BLACK_KING)},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false, 2, bit(KIND_EN_PASSANT)},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11", false, 3,
     bit(KIND_EN_PASSANT) | bit(KIND_WHITE_KING) | bit(KIND_BLACK_KING) | bit(KIND_NULL_MOVE)},
    // Chess960: the king onto its rook's square, and a king that stays where it is.
    {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, 2, bit(KIND_CASTLING)},
    {"6kr/pppppppp/8/8/8/8/PPPPPPPP/6KR w Hh - 0 1", true, 2, bit(KIND_CASTLING)},
};

// Checks the current state after an evaluation: value against the from-scratch reference, both
// perspectives byte for byte against a refresh.
void check_state(Position* pos, const std::string& path, int* failures) {
  if (*failures > 5) return;
  const Value v = nnue_evaluate(pos);
  alignas(64) int16_t fresh[256];
  for (Color c : {WHITE, BLACK}) {
    accumulator_refresh(pos, c, fresh, NNUE_KERNEL_SCALAR);
    if (std::memcmp(fresh, pos->state->accumulator[c], sizeof(fresh))) {
      ADD_FAILURE() << "accumulator of perspective " << c << " differs after" << path << " at " << fen_of(pos);
      ++*failures;
      return;
    }
  }
  if (v != nnue_evaluate_scalar(pos)) {
    ADD_FAILURE() << "value differs after" << path << " at " << fen_of(pos);
    ++*failures;
  }
}

// Called before the move m is made from the current position.
void record(const Position* pos, Move m, unsigned* met) {
  if (!pos->state->accumulatorComputed) {
    *met |= bit((pos->state - 1)->accumulatorComputed ? KIND_FROM_ANCESTOR : KIND_FROM_SCRATCH);
    return;
  }
  if (m == MOVE_NULL) {
    *met |= bit(KIND_NULL_MOVE);
    return;
  }
  const Move kind = type_of_move(m);
  if (kind == EN_PASSANT) *met |= bit(KIND_EN_PASSANT);
  if (kind == PROMOTION) *met |= bit(KIND_PROMOTION);
  if (kind == CASTLING) *met |= bit(KIND_CASTLING);
  if (is_capture(pos, m)) *met |= bit(KIND_CAPTURE);
  const Piece pc = moved_piece(pos, m);
  if (pc == W_KING) *met |= bit(KIND_WHITE_KING);
  if (pc == B_KING) *met |= bit(KIND_BLACK_KING);
}

void undo_null_move(Position* pos) {
  pos->state--;
  pos->sideToMove ^= 1;
}

// Every line to the given depth, null moves included; some nodes are left unevaluated (chosen by
// their key) so that their children start from scratch.
void walk_tree(Position* pos, int depth, bool afterNull, const std::string& path, unsigned* met, int* failures) {
  if (pos->state->key % 5 != 0) check_state(pos, path, failures);
  if (depth == 0 || *failures > 5) return;
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = generate_legal(pos, list);
  pos->state->moveListEnd = end;
  char buf[8];
  for (ScoredMove* m = list; m < end; m++) {
    record(pos, m->move, met);
    do_move(pos, m->move, gives_check(pos, m->move));
    walk_tree(pos, depth - 1, false, path + " " + uci_move(buf, m->move, pos->isChess960), met, failures);
    undo_move(pos, m->move);
  }
  if (!checkers(pos) && !afterNull) {
    record(pos, MOVE_NULL, met);
    do_null_move(pos);
    pos->state->moveListEnd = end;
    walk_tree(pos, depth - 1, true, path + " null", met, failures);
    undo_null_move(pos);
  }
}

struct CacheDeleter {
  void operator()(RefreshCache* cache) const { refresh_cache_delete(cache); }
};
using CachePtr = std::unique_ptr<RefreshCache, CacheDeleter>;

// A long random game: special moves preferred when there are any, null moves now and then, and
// three evaluations in four. The cache (or null) serves its refreshes across restarts of the game.
void walk_game(const WalkCase& c, uint32_t seed, RefreshCache* cache, unsigned* met, int* failures) {
  std::mt19937 rng(seed);
  PositionPtr pos = make_position(c.fen, c.chess960);
  pos->refreshCache = cache;
  PlyState* root = pos->state;
  std::string path;
  bool lastNull = false;
  char buf[8];
  for (int ply = 0; ply < 300 && *failures <= 5; ply++) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos.get(), list);
    if (end == list || pos->state - root > 200) {
      pos->state = root;
      pos_set(pos.get(), c.fen, c.chess960);
      path.clear();
      continue;
    }
    if (!checkers(pos.get()) && !lastNull && rng() % 10 == 0) {
      record(pos.get(), MOVE_NULL, met);
      do_null_move(pos.get());
      path += " null";
      lastNull = true;
    } else {
      std::vector<Move> special;
      for (ScoredMove* m = list; m < end; m++)
        if (type_of_move(m->move) != NORMAL || type_of(moved_piece(pos.get(), m->move)) == KING)
          special.push_back(m->move);
      const Move m = !special.empty() && rng() % 2 ? special[rng() % special.size()] : list[rng() % (end - list)].move;
      record(pos.get(), m, met);
      path += std::string(" ") + uci_move(buf, m, c.chess960);
      do_move(pos.get(), m, gives_check(pos.get(), m));
      lastNull = false;
    }
    if (rng() % 4) check_state(pos.get(), path, failures);
  }
}

struct KernelGuard {
  NnueKernel saved = nnue_kernel();
  ~KernelGuard() { nnue_set_kernel(saved); }
};

// [walk case][kernel][refreshes from scratch or from a refresh cache]
class AccumulatorWalk : public ::testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(AccumulatorWalk, IncrementalEqualsRefreshAfterEveryMove) {
  KernelGuard guard;
  const WalkCase& c = WalkCases[std::get<0>(GetParam())];
  nnue_set_kernel(NnueKernel(std::get<1>(GetParam())));
  CachePtr cache(std::get<2>(GetParam()) ? refresh_cache_new() : nullptr);
  load_params(test_net(NET_MODERATE_A));
  unsigned met = 0;
  int failures = 0;
  PositionPtr pos = make_position(c.fen, c.chess960);
  pos->refreshCache = cache.get();
  walk_tree(pos.get(), c.depth, false, "", &met, &failures);
  for (uint32_t seed = 1; seed <= 4; seed++) walk_game(c, seed, cache.get(), &met, &failures);
  for (int k = 0; k < KIND_NB; k++) {
    if (c.required & bit(Kind(k))) {
      EXPECT_TRUE(met & bit(Kind(k))) << "no incremental update after a " << KindNames[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccumulatorWalk,
                         ::testing::Combine(::testing::Range(0, int(std::size(WalkCases))),
                                            ::testing::Range(0, int(NNUE_KERNEL_NB)), ::testing::Bool()));

// Plays the moves (UCI text), evaluating after each when asked; returns the final value.
Value play(Position* pos, const std::string& moves, bool evaluateEach) {
  std::istringstream in(moves);
  char buf[8];
  for (std::string text; in >> text;) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos, list);
    Move found = MOVE_NONE;
    for (ScoredMove* m = list; m < end; m++)
      if (text == uci_move(buf, m->move, pos->isChess960)) found = m->move;
    EXPECT_NE(found, MOVE_NONE) << text << " is not legal in " << fen_of(pos);
    if (!found) return VALUE_NONE;
    do_move(pos, found, gives_check(pos, found));
    if (evaluateEach) nnue_evaluate(pos);
  }
  return nnue_evaluate(pos);
}

TEST(NnueAccumulator, TwoMoveOrdersGiveOneValue) {
  struct Case {
    const char* fen;
    bool chess960;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "e2e4 e7e5 g1f3 b8c6", "g1f3 b8c6 e2e4 e7e5"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, "e1g1 e8c8 d5e6",
       "d5e6 e8c8 e1g1"},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false, "g2g1q b7b8q d7e6 e2e3", "d7e6 b7b8q g2g1q e2e3"},
      {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, "e1g1 e8b8 a2a3 a7a6", "a2a3 e8b8 e1g1 a7a6"},
  };
  load_params(test_net(NET_MODERATE_B));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    PositionPtr a = make_position(c.fen, c.chess960), b = make_position(c.fen, c.chess960),
                lazy = make_position(c.fen, c.chess960);
    const Value va = play(a.get(), c.first, true), vb = play(b.get(), c.second, true);
    ASSERT_EQ(a->state->key, b->state->key) << fen_of(a.get()) << " vs " << fen_of(b.get());
    EXPECT_EQ(va, vb);
    EXPECT_EQ(play(lazy.get(), c.second, false), va);
    EXPECT_EQ(va, nnue_evaluate_scalar(a.get()));
  }
}

// A null move reuses the accumulator; the network then reads its halves the other way round.
TEST(NnueAccumulator, NullMoveReusesTheAccumulator) {
  const NetParams& params = test_net(NET_MODERATE_A);
  load_params(params);
  PositionPtr pos = make_position("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  nnue_evaluate(pos.get());
  do_null_move(pos.get());
  ASSERT_TRUE(pos->state->accumulatorComputed);
  EXPECT_EQ(std::memcmp(pos->state->accumulator, (pos->state - 1)->accumulator, sizeof(pos->state->accumulator)), 0);
  EXPECT_EQ(nnue_evaluate(pos.get()), reference_value(params, pos.get()));
}

// A position set up in place of another, or at the very bottom of its stack, starts from scratch.
TEST(NnueAccumulator, SetUpPositionsNeverReuseOldAccumulators) {
  load_params(test_net(NET_MODERATE_A));
  const char* other = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const char* fen = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11";
  for (int index : {0, 1, 10}) {
    SCOPED_TRACE(index);
    PositionPtr pos(position_new(20, 1000));
    if (index > 0) {
      // The state below holds the accumulator of another position.
      pos->state = pos->stateStack + index - 1;
      pos_set(pos.get(), other, false);
      nnue_evaluate(pos.get());
    }
    pos->state = pos->stateStack + index;
    pos_set(pos.get(), fen, false);
    // A move from the new position, whose own accumulator is not computed yet.
    const Value afterMove = play(pos.get(), "b4b1", false);
    EXPECT_EQ(afterMove, nnue_evaluate_scalar(pos.get()));
    undo_move(pos.get(), make_move(SQ_B1 + 24, SQ_B1));
    EXPECT_EQ(nnue_evaluate(pos.get()), nnue_evaluate_scalar(pos.get()));
    // The state itself held the accumulator of another position.
    pos_set(pos.get(), other, false);
    nnue_evaluate(pos.get());
    pos_set(pos.get(), fen, false);
    EXPECT_EQ(nnue_evaluate(pos.get()), nnue_evaluate_scalar(pos.get()));
  }
}

// A refresh cache filled with one network must not serve another: after a load, king moves through
// squares whose entries the old network filled give the new network's values.
TEST(NnueAccumulator, RefreshCacheFollowsTheLoadedNetwork) {
  CachePtr cache(refresh_cache_new());
  ASSERT_TRUE(cache);
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const char* kingMoves = "e1d1 e8d8 d1e1 d8e8";
  for (TestNet net : {NET_MODERATE_A, NET_MODERATE_B, NET_MODERATE_A}) {
    SCOPED_TRACE(test_net_name(net));
    load_params(test_net(net));
    PositionPtr pos = make_position(fen);
    pos->refreshCache = cache.get();
    EXPECT_EQ(play(pos.get(), kingMoves, true), reference_value(test_net(net), pos.get()));
  }
}

}  // namespace
