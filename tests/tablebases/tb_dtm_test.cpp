// Distance to mate with generated tables: independent distances, the DTM root ranking and the
// mate lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "moves/movegen.h"
#include "tablebases/tbprobe.h"
#include "tb_dtm_cases.h"
#include "tb_generated.h"
#include "tb_test_util.h"

namespace {

std::vector<DtmCase> read_dtm_vectors(const std::string& file) {
  std::vector<DtmCase> cases;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" dm ");
    if (at == std::string::npos || line[0] == '#') continue;
    DtmCase c;
    c.fen = line.substr(0, at) + " 0 1";
    c.dm = std::atoi(line.c_str() + at + 4);
    cases.push_back(c);
  }
  return cases;
}

Square sq(const char* name) { return make_square(name[0] - 'a', name[1] - '1'); }


class TBDtm : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GENERATED_TB(gen);
    dir = gen;
    tb_init_quiet(dir);
    TB_CardinalityDTM = TB_MaxCardinalityDTM;
  }
  void TearDown() override {
    TB_CardinalityDTM = 0;
    tb_init_quiet("");
  }

  // The root moves ranked by WDL and then DTM, best first; false when a probe failed.
  bool rank(Position* pos, RootMoves* rm) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos, list);
    rm->size = 0;
    for (ScoredMove* m = list; m < end; m++) {
      RootMove& r = rm->move[rm->size++];
      r = RootMove{};
      r.pvSize = 1;
      r.pv[0] = m->move;
    }
    if (!TB_root_probe_wdl(pos, rm) || !TB_root_probe_dtm(pos, rm)) return false;
    std::stable_sort(rm->move, rm->move + rm->size,
                     [](const RootMove& a, const RootMove& b) { return a.tablebaseRank > b.tablebaseRank; });
    return true;
  }

  std::string dir;
};

TEST_F(TBDtm, DistancesAgreeWithTheIndependentVectors) {
  REQUIRE_TB(shared);
  const auto cases = read_dtm_vectors(shared + "/vectors-dtm.epd");
  ASSERT_EQ(cases.size(), 48u);
  for (const DtmCase& c : cases) {
    auto pos = make_position(c.fen);
    int success;
    const int wdl = TB_probe_wdl(pos.get(), &success);
    ASSERT_NE(success, 0) << c.fen;
    if (c.dm == 0) {
      EXPECT_EQ(wdl, 0) << c.fen;
      continue;
    }
    ASSERT_EQ(wdl > 0, c.dm > 0) << c.fen;
    const Value v = TB_probe_dtm(pos.get(), wdl, &success);
    ASSERT_EQ(success, 1) << c.fen;
    EXPECT_EQ(dtm_moves(v), c.dm) << c.fen;
    EXPECT_EQ(fen_of(pos.get()), c.fen) << "the probes leave the position as they found it";
  }
}

// Every winning move ranks by its own mate score above every draw, and the best is the fastest.
TEST_F(TBDtm, RootRankingPutsTheFastestMateFirst) {
  RootMoves rm;
  for (const DtmCase& c : Mates) {
    auto pos = make_position(c.fen);
    ASSERT_TRUE(rank(pos.get(), &rm)) << c.fen;
    EXPECT_EQ(rm.move[0].tablebaseScore, dtm_value(c.dm)) << c.fen;
    for (int i = 0; i < rm.size; i++) {
      const RootMove& r = rm.move[i];
      if (r.tablebaseScore == 0) {
        EXPECT_EQ(r.tablebaseRank, 0) << c.fen;
        continue;
      }
      EXPECT_EQ(r.tablebaseRank, r.tablebaseScore) << c.fen;
      EXPECT_GE(std::abs(r.tablebaseScore), VALUE_MATE_IN_MAX_PLY) << c.fen;
      // The move's score is one ply more than its child's distance.
      do_move(pos.get(), r.pv[0], gives_check(pos.get(), r.pv[0]));
      int s;
      const int w = TB_probe_wdl(pos.get(), &s);
      const Value child = TB_probe_dtm(pos.get(), w, &s);
      undo_move(pos.get(), r.pv[0]);
      ASSERT_EQ(s, 1) << c.fen;
      EXPECT_EQ(r.tablebaseScore, child > 0 ? 1 - child : -child - 1) << c.fen;
    }
  }
}

// Replays a PV from the position: every move legal, checkmate exactly at the end.
void expect_line_to_mate(const std::string& fen, const RootMove& rm, int plies) {
  auto pos = make_position(fen);
  EXPECT_EQ(rm.pvSize, plies) << fen;
  for (int i = 0; i < rm.pvSize; i++) {
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    ScoredMove* end = generate_legal(pos.get(), list);
    ASSERT_NE(end, list) << fen << ": mate before the end of the line, at ply " << i;
    ASSERT_NE(std::find_if(list, end, [&](const ScoredMove& m) { return m.move == rm.pv[i]; }), end)
        << fen << ": illegal move at ply " << i;
    pos->state->moveListEnd = end;
    do_move(pos.get(), rm.pv[i], gives_check(pos.get(), rm.pv[i]));
  }
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  EXPECT_TRUE(checkers(pos.get()) && generate_legal(pos.get(), list) == list) << fen << ": the line ends in mate";
}

TEST_F(TBDtm, MateLinesReachTheMateInTheExactNumberOfPlies) {
  RootMoves rm;
  for (const DtmCase& c : Mates) {
    auto pos = make_position(c.fen);
    ASSERT_TRUE(rank(pos.get(), &rm)) << c.fen;
    RootMove best = rm.move[0];
    best.score = best.tablebaseScore;
    TB_expand_mate(pos.get(), &best);
    EXPECT_EQ(fen_of(pos.get()), c.fen) << "the position is restored";
    expect_line_to_mate(c.fen, best, c.dm > 0 ? 2 * c.dm - 1 : -2 * c.dm);
  }
}

TEST_F(TBDtm, MateLinesStopAtTheMateTheCapacityAndTheProbeLimit) {
  const std::string fen = "8/8/8/5k2/8/8/1Q6/K7 w - - 0 1";  // mate in 10
  auto pos = make_position(fen);
  RootMoves rm;
  ASSERT_TRUE(rank(pos.get(), &rm));
  RootMove full = rm.move[0];
  full.score = full.tablebaseScore;
  TB_expand_mate(pos.get(), &full);
  ASSERT_EQ(full.pvSize, 19);

  // A line that already ends in mate gains nothing.
  RootMove done = full;
  TB_expand_mate(pos.get(), &done);
  EXPECT_EQ(done.pvSize, 19);

  // Beyond the probe limit nothing is added.
  RootMove limited = rm.move[0];
  limited.score = limited.tablebaseScore;
  TB_CardinalityDTM = 2;
  TB_expand_mate(pos.get(), &limited);
  EXPECT_EQ(limited.pvSize, 1);
  TB_CardinalityDTM = TB_MaxCardinalityDTM;

  // A PV of MAX_PLY moves is full; one of MAX_PLY - 1 gains one move. The long PV shuffles the
  // kings back to the root (61 rounds of four plies), then plays the mate line's first move; its
  // score is what the root would need for the line's distance to follow.
  const Move shuffle[4] = {make_move(sq("a1"), sq("a2")), make_move(sq("f5"), sq("f6")),
                           make_move(sq("a2"), sq("a1")), make_move(sq("f6"), sq("f5"))};
  RootMove longLine{};
  for (int i = 0; i < MAX_PLY - 2; i++) longLine.pv[longLine.pvSize++] = shuffle[i % 4];
  longLine.pv[longLine.pvSize++] = full.pv[0];
  Value v = full.score;
  for (int i = 0; i < MAX_PLY - 2; i++) v = v > 0 ? 1 - v : -v - 1;  // back over the shuffle
  longLine.score = v;
  RootMove fullLine = longLine;
  fullLine.pv[fullLine.pvSize++] = full.pv[1];
  TB_expand_mate(pos.get(), &fullLine);
  EXPECT_EQ(fullLine.pvSize, MAX_PLY);
  TB_expand_mate(pos.get(), &longLine);
  ASSERT_EQ(longLine.pvSize, MAX_PLY);
  // The added move is a slowest defence: its child mates as fast as the line's third move says.
  EXPECT_EQ(fen_of(pos.get()), fen);
  for (int i = 0; i < MAX_PLY; i++) do_move(pos.get(), longLine.pv[i], gives_check(pos.get(), longLine.pv[i]));
  int s;
  const int w = TB_probe_wdl(pos.get(), &s);
  EXPECT_EQ(TB_probe_dtm(pos.get(), w, &s), mate_in(2 * 10 - 3)) << "after one move of each side";
}

// Files with value maps and loss-only files of the same materials give the same distances.
TEST_F(TBDtm, MappedFilesAgreeWithLossOnlyFiles) {
  TempDir mapped;
  ASSERT_EQ(run_tbgen("--dtm-maps mapped --out " + mapped.path + " KRvK KPvK"), 0);
  const struct {
    const char* material;
    const char* file;
  } cases[] = {{"KRvK", "KRvK"}, {"KPvK", "KPvK"}, {"KvKP", "KPvK"}};
  for (auto c : cases) {
    const std::string bytes = read_file(mapped.file(std::string(c.file) + ".rtbm"));
    ASSERT_GT(bytes.size(), 5u) << c.file;
    EXPECT_EQ(bytes[4] & 4, 0) << c.file << ": the file has value maps";
    const auto fens = positions_of(c.material, 300, 5);
    std::vector<Value> values[2];  // [loss-only, mapped]
    for (int pass = 0; pass < 2; pass++) {
      tb_init_quiet(pass == 0 ? dir : mapped.path);
      for (const std::string& fen : fens) {
        auto pos = make_position(fen);
        int success;
        const int wdl = TB_probe_wdl(pos.get(), &success);
        values[pass].push_back(wdl == 0 ? 0 : TB_probe_dtm(pos.get(), wdl, &success));
        if (!success) values[pass].back() = VALUE_NONE;
      }
    }
    EXPECT_EQ(values[0], values[1]) << c.material;
    EXPECT_EQ(std::count(values[0].begin(), values[0].end(), VALUE_NONE), 0) << c.material;
    EXPECT_GT(std::count_if(values[0].begin(), values[0].end(), [](Value v) { return v < 0; }), 20) << c.material;
  }
}

// A root move that cannot be probed by DTM leaves every rank as the WDL probe set it.
TEST_F(TBDtm, RootRankingFailingOnTheLastMoveChangesNothing) {
  TempDir partial;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.path().filename() != "KQvK.rtbm")
      std::filesystem::copy_file(f.path(), partial.file(f.path().filename().string()));
  tb_init_quiet(partial.path);

  // Qxd5 leads into KQvK.
  auto pos = make_position("7k/8/8/3r4/8/8/8/K2Q4 w - - 0 1");
  RootMoves rm;
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos.get(), list);
  rm.size = 0;
  const Move capture = make_move(sq("d1"), sq("d5"));
  for (ScoredMove* m = list; m < end; m++)
    if (m->move != capture) rm.move[rm.size++] = RootMove{1, 0, 0, 0, 0, 0, {m->move}};
  rm.move[rm.size++] = RootMove{1, 0, 0, 0, 0, 0, {capture}};
  ASSERT_TRUE(TB_root_probe_wdl(pos.get(), &rm));
  std::vector<std::pair<int, Value>> before;
  for (int i = 0; i < rm.size; i++) before.emplace_back(rm.move[i].tablebaseRank, rm.move[i].tablebaseScore);
  EXPECT_FALSE(TB_root_probe_dtm(pos.get(), &rm));
  for (int i = 0; i < rm.size; i++) {
    EXPECT_EQ(rm.move[i].tablebaseRank, before[i].first);
    EXPECT_EQ(rm.move[i].tablebaseScore, before[i].second);
  }
}

}  // namespace
