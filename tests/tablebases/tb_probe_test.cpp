// The WDL and DTZ probes against the shared table files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "moves/movegen.h"
#include "tablebases/tbprobe.h"
#include "tb_test_util.h"

namespace {

// One test line: a position and three expected results. wdlTable is what probe_wdl_table reads
// from the file alone; wdl and dtz come from the full probes, so wdl may differ from wdlTable
// where a capture decides.
struct Vector {
  std::string fen;
  int wdlTable, wdl, dtz;
};

// Lines without the marker or without all three numbers are dropped silently, and a file that
// cannot be opened gives an empty list, so the caller has to check the count.
std::vector<Vector> read_vectors(const std::string& file) {
  std::vector<Vector> v;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find(" wdl_table ");
    if (a == std::string::npos) continue;
    Vector x;
    // The line holds only the first four FEN fields, so the two move counters are added; fen_of
    // must give back this same string after the probes.
    x.fen = line.substr(0, a) + " 0 1";
    if (std::sscanf(line.c_str() + a, " wdl_table %d; wdl %d; dtz %d;", &x.wdlTable, &x.wdl, &x.dtz) == 3)
      v.push_back(x);
  }
  return v;
}

class TBProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tb_dir();
    if (dir.empty()) GTEST_SKIP() << "tablebase files not found; skipping";
    tb_init_quiet(dir);
  }
  void TearDown() override { tb_init_quiet(""); }
  std::string dir;
};

TEST_F(TBProbe, VectorsGiveTheirStoredCaptureAwareAndDtzValues) {
  const auto vectors = read_vectors(dir + "/vectors-wdl-dtz.epd");
  ASSERT_EQ(vectors.size(), 100u);
  for (const Vector& x : vectors) {
    auto pos = make_position(x.fen);
    int s1 = 1, s2 = 1, s3 = 1;
    const int table = probe_wdl_table(pos.get(), &s1);
    const int wdl = TB_probe_wdl(pos.get(), &s2);
    const int dtz = TB_probe_dtz(pos.get(), &s3);
    EXPECT_EQ(s1, 1) << x.fen;
    EXPECT_EQ(table, x.wdlTable) << x.fen;
    // A full probe may succeed with 1 or with 2, the latter when a capture decided, so only 0 is a
    // failure here.
    EXPECT_NE(s2, 0) << x.fen;
    EXPECT_EQ(wdl, x.wdl) << x.fen;
    EXPECT_NE(s3, 0) << x.fen;
    EXPECT_EQ(dtz, x.dtz) << x.fen;
    EXPECT_EQ(fen_of(pos.get()), x.fen) << "the probes must leave the position as they found it";
  }
}

TEST(TBProbeNoTables, BareKingsAreADrawWithoutAnyTable) {
  tb_init_quiet("");
  auto pos = make_position("8/8/3k4/8/8/8/8/4K3 w - - 0 1");
  // Neither outcome is 7, so the check for 1 shows that the probe sets the flag itself.
  int success = 7;
  EXPECT_EQ(TB_probe_wdl(pos.get(), &success), 0);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(TB_probe_dtz(pos.get(), &success), 0);
  // Any other material has no table.
  auto other = make_position("8/8/3k4/8/8/8/8/4K2R w - - 0 1");
  EXPECT_EQ(TB_probe_wdl(other.get(), &success), 0);
  EXPECT_EQ(success, 0);
}

// The capture Rxe7 is the only win: it decides without a DTZ file.
TEST(TBProbeWdlOnly, AWinningCaptureDecidesWithoutTheDtzFile) {
  REQUIRE_TB(shared);
  TempDir dir;
  for (const char* f : {"KRvKR.rtbw", "KRvK.rtbw"}) copy_file(shared + "/" + f, dir.file(f));
  tb_init_quiet(dir.path);
  auto pos = make_position("8/4r3/8/K7/4R3/8/8/5k2 w - - 0 1");
  int success = 1;
  // The stored value is a draw and leaves the winning capture out; TB_probe_wdl tries captures,
  // reads KRvK after Rxe7 and returns 2. The capture resets the fifty-move count, so the distance
  // is 1.
  EXPECT_EQ(probe_wdl_table(pos.get(), &success), 0);
  EXPECT_EQ(TB_probe_wdl(pos.get(), &success), 2);
  EXPECT_EQ(success, 2);
  EXPECT_EQ(TB_probe_dtz(pos.get(), &success), 1);
  EXPECT_EQ(success, 2);
  // Without a deciding capture the DTZ file would be needed, and it is missing.
  auto quiet = make_position("8/8/8/8/8/2k5/8/KR6 w - - 0 1");
  EXPECT_EQ(TB_probe_wdl(quiet.get(), &success), 2);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(TB_probe_dtz(quiet.get(), &success), 0);
  EXPECT_EQ(success, 0);
  tb_init_quiet("");
}

// White's only legal move is bxc6 en passant: otherwise stalemate, which is what the table stores.
TEST_F(TBProbe, AnEnPassantCaptureThatIsTheOnlyMoveDecides) {
  auto pos = make_position("K7/1r6/1k6/1Pp5/8/8/8/8 w - c6 0 1");
  int success = 1;
  EXPECT_EQ(probe_wdl_table(pos.get(), &success), 0);
  ASSERT_EQ(success, 1);
  auto after = make_position("K7/1r6/1kP5/8/8/8/8/8 b - - 0 1");
  // Black is to move after the capture, so the sign is turned to White's view. The value must be
  // below 0, or it could not be told from the stalemate value 0 in the table.
  const int capture = -TB_probe_wdl(after.get(), &success);
  ASSERT_NE(success, 0);
  ASSERT_LT(capture, 0);
  EXPECT_EQ(TB_probe_wdl(pos.get(), &success), capture);
  EXPECT_EQ(success, 2);
}

// With other moves available, the table value stands when it is better than the en passant capture.
TEST_F(TBProbe, ATableValueBetterThanTheEnPassantCaptureStands) {
  int found = 0;
  for (Square wp = 32; wp < 40; wp++)
    for (int side : {-1, 1}) {
      const Square bp = wp + side;
      // Drops neighbours that wrap round the board edge: from h5 (39), side 1 gives 40, which is
      // a6, on file 0 and not 8.
      if (file_of(bp) != file_of(wp) + side || bp < 32 || bp >= 40) continue;
      for (Square wk = 0; wk < 64; wk++)
        for (Square bk = 0; bk < 64; bk += 3) {
          // Black's pawn has just advanced two squares, so the squares it left and passed, bp + 16
          // and bp + 8, must be empty.
          if (wk == wp || wk == bp || bk == wp || bk == bp || wk == bp + 8 || bk == bp + 8 || wk == bp + 16 ||
              bk == bp + 16 || distance(wk, bk) < 2)
            continue;
          char fen[128];
          std::string board(64, ' ');
          board[wk] = 'K', board[bk] = 'k', board[wp] = 'P', board[bp] = 'p';
          // Builds the piece field from rank 8 down, each run of empty squares as one digit: a
          // lone king on e1 gives 4K3.
          std::string rows;
          for (int r = 7; r >= 0; r--) {
            int empty = 0;
            for (int f = 0; f < 8; f++) {
              const char c = board[r * 8 + f];
              if (c == ' ') {
                empty++;
                continue;
              }
              if (empty) rows += char('0' + empty), empty = 0;
              rows += c;
            }
            if (empty) rows += char('0' + empty);
            if (r) rows += '/';
          }
          std::snprintf(fen, sizeof fen, "%s w - %c6 0 1", rows.c_str(), 'a' + file_of(bp));
          auto pos = make_position(fen);
          if (attackers_to(pos.get(), bk) & pieces_c(pos.get(), WHITE)) continue;
          const Move ep = make_special(EN_PASSANT, wp, bp + 8);
          if (!is_legal(pos.get(), ep)) continue;
          // The en passant capture must be the only capture (another could decide by itself).
          ScoredMove* list = (pos->state - 1)->moveListEnd;
          ScoredMove* end = generate_legal(pos.get(), list);
          int captures = 0;
          for (ScoredMove* m = list; m < end; m++) captures += is_capture(pos.get(), m->move);
          if (captures != 1) continue;
          int success = 1;
          const int table = probe_wdl_table(pos.get(), &success);
          // The position after the move starts its own move list at this end mark, so it must be
          // set before do_move. The counted moves are no longer needed and may be overwritten.
          pos->state->moveListEnd = (pos->state - 1)->moveListEnd;
          do_move(pos.get(), ep, gives_check(pos.get(), ep));
          const int capture = -TB_probe_wdl(pos.get(), &success);
          undo_move(pos.get(), ep);
          // Only positions in which the table value is the better one can show that the probe
          // keeps it.
          if (table <= capture) continue;
          found++;
          EXPECT_EQ(TB_probe_wdl(pos.get(), &success), table) << fen;
          EXPECT_EQ(success, 1) << fen;
        }
    }
  // Keeps the test from passing because the filters left nothing to check.
  EXPECT_GT(found, 10);
}

// Searches random positions of a material for ones that satisfy a condition, calls check on each.
template <class Cond, class Check>
int for_positions(const std::string& material, int tries, Cond cond, Check check) {
  int found = 0;
  for (const std::string& fen : positions_of(material, tries, 99)) {
    auto pos = make_position(fen);
    if (!cond(pos.get())) continue;
    found++;
    check(pos.get(), fen);
  }
  return found;
}

TEST_F(TBProbe, CursedWinsAndBlessedLossesLieBeyondAHundred) {
  int wins = 0, losses = 0;
  for_positions(
      "KBNvKN", 20000, [](Position*) { return true; },
      [&](Position* pos, const std::string& fen) {
        int s = 1;
        const int w = TB_probe_wdl(pos, &s);
        // 1 and -1 are a win and a loss that the fifty-move rule turns into draws, hence a
        // distance of more than 100 plies.
        if (w != 1 && w != -1) return;
        const int d = TB_probe_dtz(pos, &s);
        ASSERT_NE(s, 0) << fen;
        if (w == 1) {
          EXPECT_GT(d, 100) << fen;
          wins++;
        } else {
          EXPECT_LT(d, -100) << fen;
          losses++;
        }
      });
  EXPECT_GT(wins, 0);
  EXPECT_GT(losses, 0);
}

// The side the DTZ file does not store: one ply of search, a mating move counting 1.
TEST_F(TBProbe, TheUnstoredSideAnswersByOnePlyAndCountsAMateAsOne) {
  int mates = 0, others = 0;
  for (const char* material : {"KQvKR", "KRvKB", "KQvKN", "KRvKN", "KQvKB"})
    for_positions(
        material, 4000,
        [](Position* pos) {
          // Keeps wins that no capture decides (success 1) and for which the DTZ table answers -1,
          // meaning that it holds the other side to move.
          int s = 1;
          const int w = TB_probe_wdl(pos, &s);
          if (w != 2 || s != 1) return false;
          int st = 1;
          probe_dtz_table(pos, w, &st);
          return st == -1;
        },
        [&](Position* pos, const std::string& fen) {
          // A mate in one among the quiet piece moves?
          ScoredMove* list = (pos->state - 1)->moveListEnd;
          ScoredMove* end = generate_legal(pos, list);
          // Marks the end of this list so that the replies below are generated behind it and leave
          // the moves being walked intact.
          pos->state->moveListEnd = end;
          bool mate = false;
          for (ScoredMove* m = list; m < end && !mate; m++) {
            // A mating capture would have decided the WDL probe with success 2, which the
            // condition has filtered out.
            if (is_capture(pos, m->move)) continue;
            do_move(pos, m->move, gives_check(pos, m->move));
            ScoredMove* l2 = (pos->state - 1)->moveListEnd;
            mate = checkers(pos) && generate_legal(pos, l2) == l2;
            undo_move(pos, m->move);
          }
          int s = 1;
          const int d = TB_probe_dtz(pos, &s);
          EXPECT_NE(s, 0) << fen;
          if (mate) {
            EXPECT_EQ(d, 1) << fen;
            mates++;
          } else {
            EXPECT_GT(d, 1) << fen;
            others++;
          }
        });
  EXPECT_GT(mates, 0);
  EXPECT_GT(others, 0);
}

// A 5-piece position whose promotion leads to a table the folder lacks: the probe reports failure.
TEST_F(TBProbe, AMissingTableBehindAPromotionIsAFailure) {
  int failures = 0;
  // The mask is the seventh rank, so White has a pawn one step from promotion, as to KRQvKQ.
  for_positions(
      "KRPvKQ", 3000, [](Position* pos) { return pieces_cp(pos, WHITE, PAWN) & 0x00FF000000000000ULL; },
      [&](Position* pos, const std::string&) {
        int s = 1;
        TB_probe_dtz(pos, &s);
        failures += s == 0;
      });
  EXPECT_GT(failures, 0);
}

}  // namespace
