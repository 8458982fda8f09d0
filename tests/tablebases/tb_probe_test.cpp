// The WDL and DTZ probes against the shared table files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tablebases/tbprobe.h"
#include "tb_test_util.h"

namespace {

struct Vector {
  std::string fen;
  int wdlTable, wdl, dtz;
};

std::vector<Vector> read_vectors(const std::string& file) {
  std::vector<Vector> v;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find(" wdl_table ");
    if (a == std::string::npos) continue;
    Vector x;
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
    EXPECT_NE(s2, 0) << x.fen;
    EXPECT_EQ(wdl, x.wdl) << x.fen;
    EXPECT_NE(s3, 0) << x.fen;
    EXPECT_EQ(dtz, x.dtz) << x.fen;
    EXPECT_EQ(fen_of(pos.get()), x.fen) << "the probes must leave the position as they found it";
  }
}

}  // namespace
