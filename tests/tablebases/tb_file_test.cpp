// The decoders built from the real files: constant sub-tables, symbol counts, block alignment.
#include "tablebases/tb_file.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "board/psqt.h"
#include "tablebases/tb_registry.h"
#include "tablebases/tbprobe.h"
#include "tb_test_util.h"

namespace {

// Sums one matKey entry per piece letter, so the order of letters within a side does not matter. A
// letter's place in "PNBRQK" plus one gives 1 to 6, and after the 'v' bit 8 is set: KQvK adds
// entries 6, 5 and 14.
Key key_of_name(const std::string& name) {
  Key k = 0;
  int color = 0;
  for (char c : name) {
    if (c == 'v') {
      color = 8;
      continue;
    }
    k += matKey[int(std::string("PNBRQK").find(c) + 1) | color];
  }
  return k;
}

TEST(TBFiles, ConstantSubTablesOddSymbolCountsAndAlignedBlocks) {
  REQUIRE_TB(shared);
  tb_init_quiet(shared);
  int constant = 0, odd = 0, even = 0, tables = 0;
  DIR* d = opendir(shared.c_str());
  while (dirent* ent = readdir(d)) {
    std::string f = ent->d_name;
    // The length test comes first because the subtraction would wrap around on entries such as "."
    // and "..".
    if (f.size() < 6 || f.substr(f.size() - 5) != ".rtbw") continue;
    const std::string name = f.substr(0, f.size() - 5);
    TBEntryHeader* e = tb_hash_slot(key_of_name(name))->entry;
    ASSERT_NE(e, nullptr) << name;
    for (TBKind kind : {TB_WDL, TB_DTZ}) {
      {
        // The table is set up under tbMutex, and its ready flag is stored only once init_table has
        // succeeded.
        std::lock_guard<std::mutex> lock(tbMutex);
        ASSERT_TRUE(init_table(e, name.c_str(), kind)) << name;
        e->ready[kind].store(true);
      }
      tables++;
      // Bit 0 of the flags byte, after the four magic bytes, gives a WDL file separate sub-tables
      // for each side to move; for DTZ only side 0 is visited.
      const bool split = kind == TB_WDL && (e->mapping[kind][4] & 1);
      for (int t = 0; t < tb_num_groups(e, kind); t++)
        for (int side = 0; side < (split ? 2 : 1); side++) {
          const TBDecoder* dec = tb_subtable(e, kind, side, t)->decoder.get();
          ASSERT_NE(dec, nullptr) << name;
          // Zero index bits mark a constant sub-table, which has no blocks to check below.
          if (dec->indexBits == 0) {
            constant++;
            if (kind == TB_WDL) {
              EXPECT_LE(dec->constantValue[0], 4) << name;
            }
            continue;
          }
          (dec->numSymbols & 1 ? odd : even)++;
          EXPECT_EQ((dec->blocks - e->mapping[kind]) % 64, 0) << name << " blocks start on 64 bytes";
          // The last block must end inside the mapping; widening to 64 bits first keeps the shift
          // from overflowing.
          EXPECT_LE(dec->blocks + (uint64_t(dec->numBlocks) << dec->blockSizeLog2),
                    e->mapping[kind] + e->mappedSize[kind]);
        }
    }
  }
  closedir(d);
  // KQvK with white to move is won everywhere: one constant value, no data.
  auto* kqk = static_cast<TBPieceEntry*>(tb_hash_slot(key_of_name("KQvK"))->entry.load());
  ASSERT_NE(kqk, nullptr);
  EXPECT_EQ(kqk->wdl[0].decoder->indexBits, 0);
  EXPECT_EQ(kqk->wdl[0].decoder->constantValue[0], 4);
  auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
  int success = 1;
  // Stored WDL values run from 0 to 4 and the probe returns them less 2, so the constant 4 reads
  // as 2, a win.
  EXPECT_EQ(probe_wdl_table(pos.get(), &success), 2);

  // Each material counts twice, once per kind, so this needs at least 41 of them.
  EXPECT_GT(tables, 80);
  EXPECT_GT(constant, 0);
  EXPECT_GT(odd, 0) << "an odd symbol count is followed by a padding byte";
  EXPECT_GT(even, 0);
  std::printf("%d files: %d constant sub-tables, %d with an odd and %d with an even symbol count\n", tables, constant,
              odd, even);
  tb_init_quiet("");
}

}  // namespace
