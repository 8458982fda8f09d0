// Damaged table files: truncated copies and copies with random bytes changed never crash the
// engine or make it read outside the mapping (run it in the Sanitize build to see the second);
// each is either rejected as corrupted or probes to values of the right range.
#include <gtest/gtest.h>

#include <random>

#include "board/bitboard.h"
#include "tablebases/tbprobe.h"
#include "tb_fixture.h"
#include "tb_generated.h"
#include "tb_test_util.h"

namespace {

struct Tally {
  int rejected = 0, probed = 0, refusedLookups = 0;
};

// Writes each variant under the table's name, probes the positions, and checks the outcome.
void probe_variants(const std::string& source, const std::string& material, const char* suffix, int variants,
                    uint64_t seed, Tally* tally) {
  const bool dtz = std::string(suffix) == ".rtbz", dtm = std::string(suffix) == ".rtbm";
  const std::string original = read_file(source + "/" + material + suffix);
  ASSERT_FALSE(original.empty());
  TempDir dir;
  if (dtz || dtm) copy_file(source + "/" + material + ".rtbw", dir.file(material + ".rtbw"));
  const std::string target = dir.file(material + suffix);
  const auto fens = positions_of(material, 24, seed);
  std::vector<PositionPtr> positions;
  for (const auto& f : fens) positions.push_back(make_position(f));

  std::mt19937_64 rng(seed);
  bool needInit = true;
  for (int v = 0; v < variants; v++) {
    // Damage: a truncation to a length registration accepts, one it does not (the file changes
    // after registration), or a few changed bytes, mostly in the headers and tables at the front.
    std::string data = original;
    const int kind = int(rng() % 4);
    bool afterRegistration = false;
    if (kind == 0) {
      data.resize(16 + 64 * (rng() % (original.size() / 64)));
    } else if (kind == 1) {
      data.resize(rng() % original.size());
      afterRegistration = true;
    } else {
      const int changes = 1 + int(rng() % 8);
      for (int c = 0; c < changes; c++) {
        const size_t range = rng() % 4 ? std::min<size_t>(original.size(), 1024) : original.size();
        data[rng() % range] = char(rng());
      }
    }

    TB_release();  // nothing may stay mapped while the file is rewritten
    std::remove(target.c_str());
    if (afterRegistration) {
      write_file(target, original);
      tb_init_quiet(dir.path);
      std::remove(target.c_str());
      write_file(target, data);
    } else {
      write_file(target, data);
      if (needInit) tb_init_quiet(dir.path);
    }

    bool valuesOk = true, anySuccess = false;
    int refused = 0;
    const CapturedOutput out = capture_output([&] {
      for (auto& pos : positions) {
        int s = 1;
        int w = probe_wdl_table(pos.get(), &s);
        if (dtm) {
          int sd = 1;
          const int d = probe_dtm_table(pos.get(), &sd);
          if (sd == 1 && (d < 0 || d > TB_MAX_DTM)) valuesOk = false;
          anySuccess |= sd == 1;
          refused += sd == 0;
          continue;
        }
        if (!dtz) {
          if (s == 1 && (w < -2 || w > 2)) valuesOk = false;
          anySuccess |= s == 1;
          refused += s == 0;
          continue;
        }
        if (s != 1 || w == 0) continue;
        int sd = 1;
        const int d = probe_dtz_table(pos.get(), w, &sd);
        if (sd == 1 && (d < 0 || d > 8191)) valuesOk = false;
        anySuccess |= sd == 1;
        refused += sd == 0;
      }
    });
    const bool corrupted = out.err.find("Corrupted table.") != std::string::npos;
    EXPECT_TRUE(valuesOk) << material << suffix << " variant " << v;
    if (corrupted) {
      EXPECT_FALSE(anySuccess) << material << suffix << " variant " << v << ": rejected, yet probed";
      tally->rejected++;
    } else {
      tally->probed++;
      tally->refusedLookups += refused;
    }
    // A rejected table is disabled until the next registration.
    needInit = corrupted || refused > 0;
  }
}

TEST(TBDamagedFiles, NeverCrashAndAreRejectedOrProbed) {
  REQUIRE_TB(shared);
  const struct {
    const char* material;
    const char* suffix;
  } files[] = {
      {"KQvK", ".rtbw"},  {"KQvK", ".rtbz"},  {"KRvKB", ".rtbw"}, {"KQvKR", ".rtbz"},
      {"KPvKP", ".rtbw"}, {"KPvKP", ".rtbz"}, {"KBPvK", ".rtbw"}, {"KRvKP", ".rtbz"},
  };
  Tally tally;
  uint64_t seed = 1;
  for (auto f : files) probe_variants(shared, f.material, f.suffix, 300, seed++, &tally);
  tb_init_quiet("");
  std::printf("damaged variants: %d rejected as corrupted, %d probed (%d lookups refused)\n", tally.rejected,
              tally.probed, tally.refusedLookups);
  EXPECT_GT(tally.rejected, 100);
  EXPECT_GT(tally.probed, 100);
}

// DTM files: one with value maps and stored values, one loss-only, built here.
TEST(TBDamagedFiles, DtmFilesNeverCrashAndAreRejectedOrProbed) {
  TempDir source;
  for (bool lossOnly : {false, true}) {
    FixtureFile wdl{TB_WDL, 1, {}}, dtm{TB_DTM, uint8_t(lossOnly ? 5 : 1), {}};
    FixtureGroup g;
    g.descriptor = {both_sides(0), both_sides(6), both_sides(lossOnly ? 4 : 5), both_sides(14)};
    std::mt19937_64 rng(lossOnly);
    for (int side = 0; side < 2; side++) {
      g.side[side].values.resize(31332);
      for (auto& v : g.side[side].values) v = uint16_t(rng() % 5);
    }
    wdl.groups.push_back(g);
    for (int side = 0; side < 2; side++) g.maps[side][0] = g.maps[side][1] = {3, 9, 27, 81, 243};
    dtm.groups.push_back(g);
    const std::string name = lossOnly ? "KRvK" : "KQvK";
    write_file(source.file(name + ".rtbw"), build_table_file(wdl));
    write_file(source.file(name + ".rtbm"), build_table_file(dtm));
  }
  Tally tally;
  probe_variants(source.path, "KQvK", ".rtbm", 300, 11, &tally);
  probe_variants(source.path, "KRvK", ".rtbm", 300, 12, &tally);
  tb_init_quiet("");
  std::printf("damaged DTM variants: %d rejected as corrupted, %d probed (%d lookups refused)\n", tally.rejected,
              tally.probed, tally.refusedLookups);
  EXPECT_GT(tally.rejected, 50);
  EXPECT_GT(tally.probed, 50);
}

}  // namespace

// Generated DTM files: loss-only ones of the test set, and ones with value maps made here.
TEST(TBDamagedFiles, GeneratedDtmFilesNeverCrashAndAreRejectedOrProbed) {
  REQUIRE_GENERATED_TB(gen);
  TempDir mapped;
  ASSERT_EQ(run_tbgen("--dtm-maps mapped --out " + mapped.path + " KRvK KPvK"), 0);
  Tally tally;
  uint64_t seed = 21;
  for (const char* material : {"KQvKR", "KPvKP"}) probe_variants(gen, material, ".rtbm", 150, seed++, &tally);
  for (const char* material : {"KRvK", "KPvK"}) probe_variants(mapped.path, material, ".rtbm", 150, seed++, &tally);
  tb_init_quiet("");
  std::printf("damaged generated DTM variants: %d rejected as corrupted, %d probed (%d lookups refused)\n",
              tally.rejected, tally.probed, tally.refusedLookups);
  EXPECT_GT(tally.rejected, 50);
  EXPECT_GT(tally.probed, 15);
}
