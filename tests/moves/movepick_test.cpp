// The staged picker: stage order, filters and scoring on small positions, and over the perft
// suites every move of a category exactly once.
#include "moves/movepick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support.h"
#include "board/notation.h"
#include "moves/movegen.h"

namespace {

// History tables of a search thread, zeroed, with continuation tables for the plies above the node.
struct Tables {
  int16_t butterfly[2][4096] = {};
  int16_t earlyPly[4][4096] = {};
  int16_t capture[16][64][8] = {};
  Move counter[16][64] = {};
  PieceSquareStats cont[7] = {};  // [plies above the node]
};

// A node at the position's current state, as the search would prepare it.
struct Node {
  PositionPtr pos;
  std::unique_ptr<Tables> t = std::make_unique<Tables>();

  explicit Node(const std::string& fen, bool chess960 = false) : pos(make_position(fen, chess960)) {
    pos->butterflyHistory = t->butterfly;
    pos->earlyPlyHistory = t->earlyPly;
    pos->captureHistory = t->capture;
    pos->counterMoves = t->counter;
    for (int i = 1; i <= 6; i++) {
      ss()[-i].contTable = &t->cont[i];
      ss()[-i].currentMove = MOVE_NONE;
    }
    ss()->killers[0] = ss()->killers[1] = MOVE_NONE;
    ss()->ply = 0;
  }
  Position* p() { return pos.get(); }
  PlyState* ss() { return pos->state; }

  Move move(const std::string& text) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = checkers(p()) ? generate_evasions(p(), list) : generate_non_evasions(p(), list);
    char buf[8];
    for (ScoredMove* m = list; m < end; m++)
      if (text == uci_move(buf, m->move, pos->isChess960)) return m->move;
    ADD_FAILURE() << "no move " << text << " in " << fen_of(p());
    return MOVE_NONE;
  }
  std::vector<Move> generated(ScoredMove* (*gen)(const Position*, ScoredMove*)) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = gen(p(), list);
    std::vector<Move> out;
    for (ScoredMove* m = list; m < end; m++) out.push_back(m->move);
    return out;
  }
  // Every move the picker gives, stopping at 0 (or at a runaway count).
  std::vector<Move> drain(bool skipQuiets = false) {
    std::vector<Move> out;
    for (Move m; out.size() < 1000 && (m = next_move(p(), skipQuiets));) out.push_back(m);
    return out;
  }
  std::string text(const std::vector<Move>& moves) {
    std::string s;
    char buf[8];
    for (Move m : moves) s += std::string(uci_move(buf, m, pos->isChess960)) + " ";
    return s;
  }
};

std::vector<Move> sorted(std::vector<Move> v) {
  std::sort(v.begin(), v.end());
  return v;
}
std::vector<Move> concat(std::vector<Move> a, const std::vector<Move>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
int index_of(const std::vector<Move>& v, Move m) {
  auto it = std::find(v.begin(), v.end(), m);
  return it == v.end() ? -1 : int(it - v.begin());
}

const char* kOpenCenter = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// The bishop on b4 checks; the pawn can block on c3.
const char* kBishopCheck = "4k3/8/8/8/1b6/8/2P5/4K1N1 w - - 0 1";
// Entries of the move buffer of make_position.
constexpr int kBufferSize = 10000;

TEST(MovePicker, TTMoveFirstAndNeverAgainInEveryForm) {
  struct Case {
    const char* name;
    const char* fen;
    int form;  // 0 main, 1 qsearch depth 0, 2 probcut
    const char* tt;
  } cases[] = {
      {"main, quiet TT move", kKiwipete, 0, "e1g1"}, {"main, capture TT move", kKiwipete, 0, "e5f7"},
      {"evasion", kBishopCheck, 0, "c2c3"},          {"quiescence capture", kKiwipete, 1, "d5e6"},
      {"probcut capture", kKiwipete, 2, "d5e6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n(c.fen);
    Move tt = n.move(c.tt);
    if (c.form == 0) mp_init_main(n.p(), tt, 6);
    if (c.form == 1) mp_init_qsearch(n.p(), tt, 0);
    if (c.form == 2) mp_init_probcut(n.p(), tt, 0);
    auto got = n.drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], tt);
    EXPECT_EQ(std::count(got.begin(), got.end(), tt), 1) << n.text(got);
  }
}

TEST(MovePicker, TTMoveThatIsNotPseudoLegalIsNeverReturned) {
  Node n(kOpenCenter);
  // A blocked rook, a king jumping two squares, a knight moving straight, a black piece.
  const Move bogus[] = {make_move(SQ_A1, SQ_A1 + 16), make_move(SQ_E1, SQ_E1 + 16), make_move(SQ_B1, SQ_B1 + 16),
                        make_move(SQ_H8, SQ_H8 - 8)};
  for (Move tt : bogus) {
    mp_init_main(n.p(), tt, 4);
    auto got = n.drain();
    EXPECT_EQ(index_of(got, tt), -1);
    EXPECT_EQ(sorted(got), sorted(n.generated(generate_non_evasions)));
  }
}

TEST(MovePicker, RefutationsAfterGoodCapturesFilteredAsStated) {
  struct Case {
    const char* name;
    const char* tt;  // "" for none
    Move killer0, killer1, counter;
    const char* expectedStart;
  };
  Node probe(kOpenCenter);
  const Move nf3 = probe.move("g1f3"), nc3 = probe.move("b1c3"), d4 = probe.move("d2d4"), exd5 = probe.move("e4d5");
  const Move blocked = make_move(SQ_A1, SQ_A1 + 16);  // the rook cannot pass a2
  const Case cases[] = {
      {"killers then counter move", "", nf3, nc3, d4, "e4d5 g1f3 b1c3 d2d4 "},
      {"killer equal to the TT move", "g1f3", nf3, nc3, d4, "g1f3 e4d5 b1c3 d2d4 "},
      {"capture as killer", "", exd5, nc3, d4, "e4d5 b1c3 d2d4 "},
      {"killer that is not pseudo-legal", "", blocked, nc3, d4, "e4d5 b1c3 d2d4 "},
      {"counter move equal to a killer", "", nf3, nc3, nc3, "e4d5 g1f3 b1c3 "},
      {"counter move equal to the TT move", "d2d4", nf3, nc3, d4, "d2d4 e4d5 g1f3 b1c3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n(kOpenCenter);
    // The previous move d7d5 was answered by the counter move before.
    n.ss()[-1].currentMove = make_move(make_square(FILE_D, RANK_7), make_square(FILE_D, RANK_5));
    n.t->counter[B_PAWN][make_square(FILE_D, RANK_5)] = c.counter;
    n.ss()->killers[0] = c.killer0;
    n.ss()->killers[1] = c.killer1;
    mp_init_main(n.p(), *c.tt ? n.move(c.tt) : MOVE_NONE, 5);
    auto got = n.drain();
    std::string start = c.expectedStart;
    EXPECT_EQ(n.text(got).substr(0, start.size()), start);
    EXPECT_EQ(sorted(got), sorted(n.generated(generate_non_evasions))) << n.text(got);
  }
}

// White's queen can take a pawn defended by a pawn: the exchange loses, so it comes last.
const char* kLosingCapture = "4k3/8/3p4/4p3/8/8/P7/4QK2 w - - 0 1";

TEST(MovePicker, LosingCaptureAfterQuietsOrAfterRefutationsWhenSkipping) {
  Node n(kLosingCapture);
  Move qxe5 = n.move("e1e5"), killer = n.move("a2a3");
  n.ss()->killers[0] = killer;
  mp_init_main(n.p(), MOVE_NONE, 3);
  auto all = n.drain();
  EXPECT_EQ(all.front(), killer);
  EXPECT_EQ(all.back(), qxe5) << n.text(all);
  EXPECT_EQ(sorted(all), sorted(n.generated(generate_non_evasions)));

  Node s(kLosingCapture);
  s.ss()->killers[0] = killer;
  mp_init_main(s.p(), MOVE_NONE, 3);
  auto skipped = s.drain(true);
  EXPECT_EQ(skipped, (std::vector<Move>{killer, qxe5})) << "no quiet move is generated, killers still are";
}

TEST(MovePicker, SkipQuietsTakesEffectInTheMiddleOfTheQuiets) {
  Node n(kLosingCapture);
  mp_init_main(n.p(), MOVE_NONE, 3);
  std::vector<Move> got;
  for (int i = 0; i < 3; i++) got.push_back(next_move(n.p(), false));
  EXPECT_EQ(n.ss()->stage, QUIET);
  Move next = next_move(n.p(), true);
  EXPECT_EQ(next, n.move("e1e5")) << "the bad capture follows at once";
  EXPECT_EQ(next_move(n.p(), true), MOVE_NONE);
}

TEST(MovePicker, QuietOrderByHistoriesAndTheSortLimit) {
  // Rook, knight and king moves only.
  const char* fen = "7k/8/8/8/8/8/8/R5NK w - - 0 1";
  struct Case {
    const char* name;
    Depth depth;
    int ply;
    const char* expectedStart;  // the sorted moves
    const char* expectedTail;   // moves that must follow every sorted move
  } cases[] = {
      {"depth 1 keeps -4000 below the limit", 1, 5, "a1a7 g1f3 a1b1 a1a4 ", "a1a2 a1a3"},
      {"depth 2 sorts -4000 too", 2, 5, "a1a7 g1f3 a1b1 a1a4 ", "a1a3"},
      {"low-ply history near the root", 9, 1, "a1a5 a1a7 g1f3 a1b1 a1a4 ", ""},
      {"low-ply history not beyond ply 3", 9, 4, "a1a7 g1f3 a1b1 a1a4 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n(fen);
    auto bh = [&](const char* m) -> int16_t& { return n.t->butterfly[WHITE][from_to(n.move(m))]; };
    bh("a1a7") = 1000;
    bh("a1a4") = 500;  // equal values: generation order (b1 before a4) decides
    bh("a1b1") = 500;
    bh("a1a2") = -4000;
    bh("a1a3") = -7000;
    // Continuation history: plies 1, 2 and 4 count twice, ply 6 once.
    Move nf3 = n.move("g1f3");
    n.t->cont[1][W_KNIGHT][to_sq(nf3)] = 150;
    n.t->cont[6][W_KNIGHT][to_sq(nf3)] = 300;  // 2 * 150 + 300 = 600
    for (int i : {1, 2, 4, 6}) n.ss()[-i].currentMove = make_move(SQ_H8, SQ_H8 - 1);
    n.t->earlyPly[c.ply & 3][from_to(n.move("a1a5"))] = 400;  // 3 * 400 at depth 9 beats 1000
    n.ss()->ply = uint8_t(c.ply);
    mp_init_main(n.p(), MOVE_NONE, c.depth);
    auto got = n.drain();
    std::string start = c.expectedStart;
    EXPECT_EQ(n.text(got).substr(0, start.size()), start);
    int lastSorted = 0;
    for (Move m : got)
      if (n.t->butterfly[WHITE][from_to(m)] >= -3000 * c.depth) lastSorted = std::max(lastSorted, index_of(got, m));
    std::string tail = c.expectedTail;
    for (size_t at = 0; at < tail.size(); at += 5)
      EXPECT_GT(index_of(got, n.move(tail.substr(at, 4))), lastSorted) << tail.substr(at, 4) << " in " << n.text(got);
  }
}

TEST(MovePicker, CapturesByVictimThenCaptureHistory) {
  // The knight on d5 can take the queen on c7, the rook on e7 or the pawn on f6.
  const char* fen = "4k3/2q1r3/5p2/3N4/8/8/8/K7 w - - 0 1";
  {
    Node n(fen);
    mp_init_main(n.p(), MOVE_NONE, 3);
    auto got = n.drain();
    EXPECT_EQ(n.text(got).substr(0, 15), "d5c7 d5e7 d5f6 ");
  }
  {
    // 6 * (1276 - 126) = 6900 is less than the history bonus of the pawn capture.
    Node n(fen);
    n.t->capture[W_KNIGHT][make_square(FILE_F, RANK_6)][PAWN] = 7000;
    mp_init_main(n.p(), MOVE_NONE, 3);
    auto got = n.drain();
    EXPECT_EQ(n.text(got).substr(0, 15), "d5c7 d5f6 d5e7 ");
  }
}

TEST(MovePicker, EvasionsCapturesFirstCheapAttackerFirst) {
  // The checking knight on d3 can be taken by the pawn or the queen; the king may step aside.
  Node n("4k3/8/8/8/8/3n4/2P5/2BQK3 w - - 0 1");
  ASSERT_TRUE(checkers(n.p()));
  n.t->butterfly[WHITE][from_to(n.move("e1f2"))] = 10692;  // history never lifts a quiet above a capture
  mp_init_main(n.p(), MOVE_NONE, 5);
  auto got = n.drain();
  EXPECT_EQ(n.text(got).substr(0, 15), "c2d3 d1d3 e1f2 ") << n.text(got);
  EXPECT_EQ(sorted(got), sorted(n.generated(generate_evasions)));
}

TEST(MovePicker, QuiescenceByDepth) {
  // Black just played e7e5; white can recapture there with the knight, take on d5, or give quiet checks.
  const char* fen = "4k3/8/8/3pp3/8/5N2/8/3QK3 w - - 0 1";
  struct Case {
    const char* name;
    Depth depth;
    const char* tt;
    bool captures, recapturesOnly, checks, ttFirst;
  } cases[] = {
      {"depth 0: captures then quiet checks", 0, "", true, false, true, false},
      {"depth -1: no quiet checks", -1, "", true, false, false, false},
      {"depth -4: still every capture", -4, "", true, false, false, false},
      {"depth -5: recaptures only", -5, "", false, true, false, false},
      {"depth -5: a TT move that is no recapture is dropped", -5, "d1d5", false, true, false, false},
      {"depth -5: a recapturing TT move comes first", -5, "f3e5", false, true, false, true},
      {"depth 0: a quiet checking TT move first and once", 0, "d1a4", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n(fen);
    const Square e5 = make_square(FILE_E, RANK_5);
    n.ss()[-1].currentMove = make_move(make_square(FILE_E, RANK_7), e5);
    Move tt = *c.tt ? n.move(c.tt) : MOVE_NONE;
    mp_init_qsearch(n.p(), tt, c.depth);
    auto got = n.drain();
    auto caps = n.generated(generate_captures), checks = n.generated(generate_quiet_checks);
    ASSERT_FALSE(checks.empty());
    std::vector<Move> expected;
    if (c.captures) expected = caps;
    if (c.recapturesOnly)
      for (Move m : caps)
        if (to_sq(m) == e5) expected.push_back(m);
    if (c.checks) expected = concat(expected, checks);
    EXPECT_EQ(sorted(got), sorted(expected)) << n.text(got);
    if (c.ttFirst) {
      EXPECT_EQ(got[0], tt);
    }
    if (c.captures && c.checks)  // every capture before any quiet check
      for (Move m : checks)
        if (m != tt) {
          EXPECT_GE(index_of(got, m), int(caps.size())) << n.text(got);
        }
  }
}

TEST(MovePicker, ProbCutOnlyCapturesPassingTheThreshold) {
  // Kiwipete: several captures win material, others lose it.
  Node probe(kKiwipete);
  for (Value threshold : {-500, 0, 100, 300}) {
    SCOPED_TRACE(threshold);
    for (const char* ttText : {"", "f3f6", "e1g1", "e2a6"}) {
      Node n(kKiwipete);
      Move tt = *ttText ? n.move(ttText) : MOVE_NONE;
      mp_init_probcut(n.p(), tt, threshold);
      auto got = n.drain();
      std::vector<Move> expected;
      bool ttCounts = tt && is_capture(n.p(), tt) && see_test(n.p(), tt, threshold);
      for (Move m : n.generated(generate_captures))
        if (see_test(n.p(), m, threshold) && (m != tt || ttCounts)) expected.push_back(m);
      EXPECT_EQ(sorted(got), sorted(expected)) << ttText << ": " << n.text(got);
      if (ttCounts) {
        EXPECT_EQ(got[0], tt);
      }
    }
  }
}

TEST(MovePicker, FullBufferGeneratesNothingAndNeverWritesPastIt) {
  const ScoredMove canary{0xBEEF, 0x5A5A5A5A};
  struct Case {
    const char* name;
    int room;  // entries between the node's list start and the end of the buffer
    bool inCheck;
    int form;  // 0 main, 1 qsearch
  } cases[] = {
      {"main, no room", 255, false, 0}, {"main, exactly room", 256, false, 0}, {"evasion, no room", 100, true, 0},
      {"evasion, room", 300, true, 0},  {"quiescence, no room", 10, false, 1}, {"quiescence, room", 256, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n(c.inCheck ? kBishopCheck : kKiwipete);
    // Pretend the buffer ends 200 entries early and watch those entries.
    const int usable = kBufferSize - 200;
    n.pos->moveBufferSize = usable;
    std::fill(n.pos->moveBuffer + usable - c.room, n.pos->moveBuffer + kBufferSize, canary);
    n.ss()[-1].moveListEnd = n.pos->moveBuffer + usable - c.room;
    n.ss()[-1].currentMove = make_move(SQ_A1, SQ_A1);  // no recapture square of interest
    Move tt = n.generated(c.inCheck ? generate_evasions : generate_captures)[0];
    if (c.form == 0) mp_init_main(n.p(), tt, 4);
    if (c.form == 1) mp_init_qsearch(n.p(), tt, 0);
    bool room = c.room >= MAX_MOVES;
    EXPECT_EQ(mp_has_room(n.p()), room);
    auto got = n.drain();
    if (room) {
      EXPECT_GT(got.size(), 1u);
    } else {
      EXPECT_EQ(got, std::vector<Move>{tt}) << "only the TT move, which needs no storage";
    }
    for (int i = usable; i < kBufferSize; i++) {
      ASSERT_EQ(n.pos->moveBuffer[i].move, canary.move) << "entry " << i;
      ASSERT_EQ(n.pos->moveBuffer[i].value, canary.value) << "entry " << i;
    }
    if (!room) {
      for (int i = usable - c.room; i < usable; i++) ASSERT_EQ(n.pos->moveBuffer[i].move, canary.move) << i;
    }
  }
}

// Over every position of the perft suites: each form returns each move of its category once.
TEST(MovePicker, EveryMoveOfItsCategoryExactlyOnceOverThePerftSuites) {
  REQUIRE_SHARED(dir);
  auto suites = load_all_perft_suites();
  ASSERT_GT(suites.size(), 1000u);
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  auto rnd = [&seed] {
    seed ^= seed >> 12, seed ^= seed << 25, seed ^= seed >> 27;
    return seed * 2685821657736338717ULL;
  };
  int checked = 0;
  for (const PerftCase& pc : suites) {
    bool chess960 = pc.id.rfind("chess960", 0) == 0 || pc.id.find(":xfen") != std::string::npos;
    SCOPED_TRACE(pc.id + " " + pc.fen);
    for (int form = 0; form < 2; form++) {
      Node n(pc.fen, chess960);
      // Histories in their bounds, so the ordering paths are exercised.
      for (auto& row : n.t->butterfly)
        for (int16_t& e : row) e = int16_t(int(rnd() % 21385) - 10692);
      for (auto& tab : n.t->cont)
        for (auto& row : tab)
          for (int16_t& e : row) e = int16_t(int(rnd() % 2001) - 1000);
      for (int i = 1; i <= 6; i++) n.ss()[-i].currentMove = make_move(SQ_H8, SQ_A1);
      bool inCheck = checkers(n.p());
      std::vector<Move> expected = inCheck ? n.generated(generate_evasions)
                                   : form == 0
                                       ? n.generated(generate_non_evasions)
                                       : concat(n.generated(generate_captures), n.generated(generate_quiet_checks));
      if (expected.empty()) continue;
      Move tt = expected[rnd() % expected.size()];
      if (form == 0) {
        // Killers and counter move from the node's quiet moves, as the search records them: never a
        // promotion, and a castling move only where it is legal (for castling the pseudo-legality
        // test answers legality, so an illegal castling killer is dropped like any illegal move).
        std::vector<Move> quiets;
        for (Move m : n.generated(generate_quiets))
          if (!is_capture_or_promotion(n.p(), m) && is_pseudo_legal(n.p(), m)) quiets.push_back(m);
        if (!quiets.empty()) {
          n.ss()->killers[0] = quiets[rnd() % quiets.size()];
          n.ss()->killers[1] = quiets[rnd() % quiets.size()];
          if (n.ss()->killers[1] == n.ss()->killers[0]) n.ss()->killers[1] = MOVE_NONE;
          n.ss()[-1].currentMove = make_move(SQ_A1, SQ_B1);
          n.t->counter[piece_on(n.p(), SQ_B1)][SQ_B1] = quiets[rnd() % quiets.size()];
        }
        mp_init_main(n.p(), tt, int(rnd() % 12) + 1);
      } else {
        mp_init_qsearch(n.p(), tt, DEPTH_QS_CHECKS);
      }
      // A TT move the pseudo-legality test rejects (a king stepping into check, an illegal castling)
      // is skipped by every stage: it must be one the search could not play anyway.
      if (!is_pseudo_legal(n.p(), tt)) {
        ASSERT_FALSE(is_legal(n.p(), tt)) << n.text({tt});
        expected.erase(std::find(expected.begin(), expected.end(), tt));
      }
      auto got = n.drain();
      ASSERT_EQ(sorted(got), sorted(expected)) << (form      ? "quiescence"
                                                   : inCheck ? "evasions"
                                                             : "main")
                                               << ": " << n.text(got);
      checked++;
    }
  }
  EXPECT_GT(checked, 2000);
}

}  // namespace
