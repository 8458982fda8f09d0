// Free values: where the engine's capture search answers a position by itself, the files may
// store any value up to the exact one (after a winning capture, any value); and the writer keeps
// whichever form of the distance-to-mate file is smaller.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "free_values.h"
#include "self_check.h"
#include "tablebases/tbprobe.h"
#include "tbgen_test_util.h"

namespace {

// The generator's squares of a position given by the placement and side of a FEN.
Squares squares_of(const Layout& l, const std::string& fen) {
  Squares s;
  s.sq.fill(-1);
  int sq = 56;
  for (char c : fen.substr(0, fen.find(' '))) {
    if (c == '/') {
      sq -= 16;
    } else if (std::isdigit(c)) {
      sq += c - '0';
    } else {
      const Piece pc = Piece(std::strchr(PieceToChar, c) - PieceToChar);
      int slot = 0;
      while (l.piece[slot] != pc || s.sq[slot] >= 0) slot++;
      s.sq[slot] = sq++;
    }
  }
  s.stm = fen.find(" w ") != std::string::npos ? WHITE : BLACK;
  return s;
}

TEST(TbgenFreeValues, CapturesThatAnswerThePositionFreeItsValue) {
  enum Store { EXACT, AT_MOST_EXACT, ANY };
  struct Case {
    const char* material;
    const char* fen;
    TBKind kind;
    Store store;
    const char* why;
  };
  const Case cases[] = {
      {"KQvKR", "8/8/8/8/8/8/1r6/KQk5 b - - 0 1", TB_WDL, ANY, "Rxb1 wins"},
      {"KQvKR", "8/8/8/8/8/8/Qr6/K1k5 b - - 0 1", TB_WDL, AT_MOST_EXACT, "Rxa2 draws, as the position does"},
      {"KQvKR", "8/8/8/8/8/4Q3/4r3/K2k4 w - - 0 1", TB_WDL, EXACT, "Qxe2 only draws a won position"},
      {"KQvKR", "8/8/8/8/8/8/8/KQkr4 b - - 0 1", TB_WDL, EXACT, "no capture"},
      {"KRPvK", "8/8/8/8/7R/7k/P7/K7 b - - 0 1", TB_DTM, AT_MOST_EXACT, "Kxh4 is the slowest loss"},
      {"KRPvK", "8/8/8/2R5/8/k7/P2K4/8 b - - 0 1", TB_DTM, EXACT, "Kxa2 loses sooner"},
  };
  TableSet set;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + ": " + c.why);
    const Table& t = solve_with_dependencies(c.material, &set);
    const MoveLinks links = make_move_links(t, set);
    const Squares s = squares_of(t.lay, c.fen);
    const uint64_t idx = index_canonical(t.lay, s);
    ASSERT_NE(t.dtm[idx], V_INVALID);
    uint16_t exact, stored;
    if (c.kind == TB_WDL) {
      exact = t.wdl[idx];
      stored = wdl_to_store(links, s, t.wdl[idx]);
    } else {
      ASSERT_TRUE(v_is_loss(t.dtm[idx]));
      exact = uint16_t(v_plies(t.dtm[idx]) / 2);
      stored = dtm_to_store(links, s, t.dtm[idx]);
    }
    const uint16_t want = c.store == ANY ? DONT_CARE : c.store == AT_MOST_EXACT ? at_most(exact) : exact;
    EXPECT_EQ(stored, want);
  }
}

// With either form asked for, the file reads back right through the engine's probes; left to
// itself, the writer keeps the smaller of the two.
TEST(TbgenFreeValues, WriterKeepsTheSmallerDistanceFile) {
  TableSet set;
  for (const char* name : {"KRvK", "KQvKR", "KBNvK", "KPvK"}) {
    SCOPED_TRACE(name);
    const Table& t = solve_with_dependencies(name, &set);
    TempDir dir;
    write_all(set, dir.path);
    size_t size[2];
    for (const DtmVariant v : {DtmVariant::LossOnly, DtmVariant::Mapped}) {
      WriteReport report;
      const std::string bytes = table_file_bytes(t, set, TB_DTM, v, &test_pool(), &report);
      EXPECT_EQ(report.dtmLossOnly, v == DtmVariant::LossOnly);
      size[v == DtmVariant::Mapped] = bytes.size();
      write_file(dir.file(t.mat.name + ".rtbm"), bytes);
      tb_init_quiet(dir.path);
      const CheckReport r = check_table_files(t, &test_pool(), CheckWhat::Stored);
      TB_init("");
      EXPECT_GT(r.dtmPositions, 0u);
      EXPECT_EQ(r.dtmWrong, 0u) << r.firstWrong;
    }
    WriteReport chosen;
    EXPECT_EQ(table_file_bytes(t, set, TB_DTM, DtmVariant::Smallest, &test_pool(), &chosen).size(),
              std::min(size[0], size[1]));
    EXPECT_EQ(chosen.dtmLossOnly, size[0] <= size[1]);
  }
}

}  // namespace
