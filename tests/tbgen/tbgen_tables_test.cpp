// Every position of every material of three and four pieces, solved, written and read back: the
// values obey the rules that define them, the engine's probes read back what was solved, and they
// agree with the published tables, the distance-to-mate vectors and (three pieces) Gaviota's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "self_check.h"
#include "tablebases/tbprobe.h"
#include "tbgen_test_util.h"

#ifdef VELMAR_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

const std::vector<std::string> Materials = {
    "KQvK",  "KRvK",  "KBvK",  "KNvK",  "KPvK",  "KQvKQ", "KQvKR", "KQvKB", "KQvKN", "KQvKP", "KRvKR", "KRvKB",
    "KRvKN", "KRvKP", "KBvKB", "KBvKN", "KBvKP", "KNvKN", "KNvKP", "KPvKP", "KQQvK", "KQRvK", "KQBvK", "KQNvK",
    "KQPvK", "KRRvK", "KRBvK", "KRNvK", "KRPvK", "KBBvK", "KBNvK", "KBPvK", "KNNvK", "KNPvK", "KPPvK"};

// The canonical name of a FEN's material.
std::string material_of_fen(const std::string& fen) {
  std::array<int, 16> count{};
  for (char c : fen.substr(0, fen.find(' '))) {
    const char* letters = "PNBRQK";
    const char* p = std::strchr(letters, std::toupper(c));
    if (p && std::isalpha(c)) count[make_piece(std::isupper(c) ? WHITE : BLACK, PAWN + int(p - letters))]++;
  }
  return canonical_name(count);
}

// The "dm N" vectors of one material: (FEN, N).
std::vector<std::pair<std::string, int>> dm_vectors(const std::string& material) {
  std::vector<std::pair<std::string, int>> out;
  const std::string dir = tb_dir();
  if (dir.empty()) return out;
  std::ifstream in(dir + "/vectors-dtm.epd");
  for (std::string line; std::getline(in, line);) {
    const size_t dm = line.find(" dm ");
    if (line.empty() || line[0] == '#' || dm == std::string::npos) continue;
    const std::string fen = line.substr(0, dm) + " 0 1";
    if (material_of_fen(fen) == material) out.emplace_back(fen, std::atoi(line.c_str() + dm + 4));
  }
  return out;
}

class GeneratedTable : public ::testing::TestWithParam<std::string> {};

TEST_P(GeneratedTable, EveryPositionAgreesWithTheRulesTheFilesAndTheReferences) {
  TableSet set;
  const Table& t = solve_with_dependencies(GetParam(), &set);

  // Checkmates 0, a win one ply more than the fastest move into a loss, a loss one ply more than
  // the slowest move, draws neither; the fifty-move classes agree in sign.
  EXPECT_EQ(table_inconsistencies(t, set, &test_pool()), 0u);

  // Written and read back through the engine's registry, WDL probe and decompression.
  TempDir dir;
  write_all(set, dir.path, t.mat.name);
  tb_init_quiet(dir.path);
  const CheckReport r = check_table_files(t, &test_pool());
  EXPECT_GT(r.wdlPositions, 0u);
  EXPECT_EQ(r.wdlWrong, 0u) << r.firstWrong;
  EXPECT_EQ(r.dtmWrong, 0u) << r.firstWrong;

  // The published table of the same name gives the same WDL probe everywhere.
  if (const std::string ref = tb_dir(); !ref.empty()) {
    tb_init_quiet(ref);
    const std::vector<int8_t> published = probe_every_position(t);
    uint64_t differ = 0, compared = 0;
    std::string first;
    for (uint64_t idx = 0; idx < t.lay.size; idx++) {
      if (t.wdl[idx] == WDL_INVALID) continue;
      compared++;
      if (published[idx] == int(t.wdl[idx]) - 2) continue;
      if (differ++ == 0) {
        Squares s;
        index_decode(t.lay, idx, &s);
        first = fen_of_squares(t.lay, s) + " generated " + std::to_string(int(t.wdl[idx]) - 2) + " published " +
                std::to_string(published[idx]);
      }
    }
    EXPECT_EQ(compared, r.wdlPositions);
    EXPECT_EQ(differ, 0u) << first;
  }
  TB_init("");

  // Independent distances to mate of chosen positions (en passant rights included).
  for (const auto& [fen, expected] : dm_vectors(t.mat.name)) {
    int dm;
    ASSERT_TRUE(dm_of_fen(set, fen, &dm)) << fen;
    EXPECT_EQ(dm, expected) << fen;
  }
}

// Sanitizer and debug builds check a few small materials; Release builds check them all.
#ifdef VELMAR_SLOW_BUILD
const std::vector<std::string> Checked = {Materials[0], Materials[4], Materials[15]};  // KQvK, KPvK, KBvKN
#else
const std::vector<std::string>& Checked = Materials;
#endif

INSTANTIATE_TEST_SUITE_P(ThreeAndFourPieces, GeneratedTable, ::testing::ValuesIn(Checked),
                         [](const auto& info) { return info.param; });

#ifdef VELMAR_HAVE_GAVIOTA
// Gaviota's three-piece tables, read through its own probing library.
class GaviotaThreePieces : public ::testing::TestWithParam<std::string> {};

TEST_P(GaviotaThreePieces, EveryDistanceToMateAgrees) {
  // Gaviota's library, set up for this test and taken down after it.
  struct Gaviota {
    const char** paths = tbpaths_add(tbpaths_init(), "/usr/share/gaviotatb/gtb4");
    Gaviota() {
      tb_init(0, tb_CP4, paths);
      tbcache_init(16 << 20, 0);
    }
    ~Gaviota() {
      tbcache_done();
      tb_done();
      tbpaths_done(paths);
    }
  } gaviota;
  if (!tb_availability()) GTEST_SKIP() << "Gaviota tables not found in /usr/share/gaviotatb; skipping";
  TableSet set;
  const Table& t = solve_with_dependencies(GetParam(), &set);
  uint64_t compared = 0, differ = 0;
  std::string first;
  for (uint64_t idx = 0; idx < t.lay.size; idx++) {
    if (t.dtm[idx] == V_INVALID) continue;
    Squares s;
    index_decode(t.lay, idx, &s);
    unsigned wSq[4], bSq[4], nw = 0, nb = 0;
    unsigned char wPc[4], bPc[4];
    for (int i = 0; i < t.lay.n; i++) {
      const Piece pc = t.lay.piece[i];
      if (color_of(pc) == WHITE)
        wSq[nw] = unsigned(s.sq[i]), wPc[nw++] = (unsigned char)type_of(pc);
      else
        bSq[nb] = unsigned(s.sq[i]), bPc[nb++] = (unsigned char)type_of(pc);
    }
    wSq[nw] = bSq[nb] = tb_NOSQUARE;
    wPc[nw] = bPc[nb] = tb_NOPIECE;
    unsigned info = 0, plies = 0;
    const bool ok = tb_probe_hard(s.stm == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE, wSq,
                                  bSq, wPc, bPc, &info, &plies);
    const uint16_t v = t.dtm[idx];
    const unsigned stmMates = s.stm == WHITE ? tb_WMATE : tb_BMATE, otherMates = s.stm == WHITE ? tb_BMATE : tb_WMATE;
    const bool same = ok && (v_is_win(v)    ? info == stmMates && int(plies) == v_plies(v)
                             : v_is_loss(v) ? info == otherMates && int(plies) == v_plies(v)
                                            : info == tb_DRAW);
    compared++;
    if (!same && differ++ == 0)
      first = fen_of_squares(t.lay, s) + " generated code " + std::to_string(v) + " gaviota info " +
              std::to_string(info) + " plies " + std::to_string(plies);
  }
  EXPECT_GT(compared, 0u);
  EXPECT_EQ(differ, 0u) << first;
}

INSTANTIATE_TEST_SUITE_P(Materials, GaviotaThreePieces, ::testing::Values("KQvK", "KRvK", "KBvK", "KNvK", "KPvK"),
                         [](const auto& info) { return info.param; });
#endif

}  // namespace
