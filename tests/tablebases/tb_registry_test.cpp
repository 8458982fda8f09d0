// The registry: table names, directory lists, file counts, incomplete files, hash slots, release.
#include "tablebases/tb_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "board/psqt.h"
#include "tablebases/tbprobe.h"
#include "tb_test_util.h"

namespace {

// Mappings of the process whose file name contains the text.
int mappings_of(const std::string& text) {
  // The kernel lists a mapped file under its real path, not the link it was opened through. Linked
  // tables must therefore be looked for by file name; a search by test folder finds copies only.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(maps, line)) n += line.find(text) != std::string::npos;
  return n;
}

// Links instead of copying the table. The assertion is fatal to this helper only, so the calling
// test goes on after a failure.
void link_table(const std::string& dir, const std::string& from, const std::string& file) {
  ASSERT_EQ(symlink((from + "/" + file).c_str(), (dir + "/" + file).c_str()), 0) << file;
}

class TBRegistry : public ::testing::Test {
 protected:
  // Paths and hash slots are global, so they are cleared before the next test registers its own
  // folder.
  void TearDown() override { tb_init_quiet(""); }
};

TEST_F(TBRegistry, NamesCoverEveryMaterialOnce) {
  const auto names = tb_table_names();
  // Five kinds of piece besides the king, at most seven men in all: 251 materials against a bare
  // king and 1260 with pieces on both sides.
  EXPECT_EQ(names.size(), 1511u);
  int pawnless = 0;
  std::set<Key> keys;
  for (const std::string& name : names) {
    pawnless += name.find('P') == std::string::npos;
    // Neither the material nor its colour-swapped form occurs twice.
    Key key = 0, swapped = 0;
    int white = 0, black = 0, color = 0;
    for (char c : name) {
      if (c == 'v') {
        color = 8;
        continue;
      }
      // The position in the string plus 1 is the piece type, and bit 3 is the colour: Q gives 5,
      // or 13 after the v. The ^ 8 below turns a piece into the same one of the other colour.
      const Piece pc = make_piece(0, PieceType(std::string("PNBRQK").find(c) + 1)) | color;
      key += matKey[pc];
      swapped += matKey[pc ^ 8];
      (color ? black : white)++;
    }
    EXPECT_GE(white, black) << name;
    EXPECT_TRUE(keys.insert(key).second) << name;
    // KQvKQ is its own swapped form, and a second insert of the same key would fail.
    if (swapped != key) {
      EXPECT_TRUE(keys.insert(swapped).second) << name;
    }
  }
  // The same count with four kinds of piece, no pawns: 125 against a bare king and 525 others.
  EXPECT_EQ(pawnless, 650);
  EXPECT_EQ(names.front(), "KQvK");
  // Each of these is the colour-swapped form of a name in the list, such as KRvKQ for KQvKR.
  for (const char* absent : {"KvKP", "KvKQ", "KRvKQ", "KPvKPP"})
    EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0) << absent;
  for (const char* present : {"KQvKR", "KRPvKR", "KQRvKQR", "KRRvKQ", "KPPPPPvK", "KQvKQ"})
    EXPECT_EQ(std::count(names.begin(), names.end(), present), 1) << present;
}

TEST_F(TBRegistry, EmptyPathsRegisterNothingSilently) {
  for (const char* path : {"", "<empty>"}) {
    const CapturedOutput out = capture_output([&] { TB_init(path); });
    EXPECT_EQ(out.out, "") << path;
    EXPECT_EQ(out.err, "") << path;
    EXPECT_EQ(TB_MaxCardinality, 0);
    EXPECT_EQ(TB_MaxCardinalityDTM, 0);
  }
}

TEST_F(TBRegistry, CountLineAndCardinalities) {
  REQUIRE_TB(shared);
  TempDir dir;
  link_table(dir.path, shared, "KQvK.rtbw");
  EXPECT_EQ(tb_init_quiet(dir.path), "info string Found 1 WDL, 0 DTM and 0 DTZ tablebase files.\n");
  EXPECT_EQ(TB_MaxCardinality, 3);
  EXPECT_EQ(TB_MaxCardinalityDTM, 0);

  // A missing directory registers nothing but still reports.
  EXPECT_EQ(tb_init_quiet(dir.path + "/absent"), "info string Found 0 WDL, 0 DTM and 0 DTZ tablebase files.\n");
  EXPECT_EQ(TB_MaxCardinality, 0);

  // The whole shared folder: every .rtbw and .rtbz counts.
  const std::string line = tb_init_quiet(shared);
  int wdl = 0, dtz = 0;
  // Both numbers are stored only if the literal 0 DTM between them matches as well.
  ASSERT_EQ(std::sscanf(line.c_str(), "info string Found %d WDL, 0 DTM and %d DTZ tablebase files.", &wdl, &dtz), 2);
  int files[2] = {};
  for (const auto& f : std::filesystem::directory_iterator(shared)) {
    files[0] += f.path().extension() == ".rtbw";
    files[1] += f.path().extension() == ".rtbz";
  }
  EXPECT_EQ(wdl, files[0]);
  EXPECT_EQ(dtz, files[1]);
  EXPECT_GE(wdl, 43);
  EXPECT_EQ(TB_MaxCardinality, 5);
}

TEST_F(TBRegistry, PathListSkipsEmptyComponentsAndPrefersEarlierDirectories) {
  REQUIRE_TB(shared);
  TempDir d1, d2;
  // d1 holds a KQvK.rtbw that is not a table (the DTZ file under the WDL name), d2 the real one.
  copy_file(shared + "/KQvK.rtbz", d1.file("KQvK.rtbw"));
  link_table(d2.path, shared, "KQvK.rtbw");
  link_table(d2.path, shared, "KRvK.rtbw");
  const std::string list = ":" + d1.path + "::" + d2.path + ":";
  // Registering does not look at the contents: KQvK is counted once, for d1's file, and the bad
  // magic shows only when the first probe loads it. There is then no fallback to d2.
  EXPECT_EQ(tb_init_quiet(list), "info string Found 2 WDL, 0 DTM and 0 DTZ tablebase files.\n");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], d1.path);
  EXPECT_EQ(paths[1], d2.path);

  // KQvK comes from d1: its magic is wrong, so the probe fails and says so.
  auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
  int success = 1;
  const CapturedOutput out = capture_output([&] { probe_wdl_table(pos.get(), &success); });
  EXPECT_EQ(out.err, "Corrupted table.\n");
  EXPECT_EQ(success, 0);
  auto rook = make_position("8/8/8/8/8/2k5/8/KR6 w - - 0 1");
  success = 1;
  EXPECT_EQ(probe_wdl_table(rook.get(), &success), 2);
  EXPECT_EQ(success, 1);
}

TEST_F(TBRegistry, OverlongFileNamesAreNotTried) {
  REQUIRE_TB(shared);
  TempDir dir;
  std::string deep = dir.path;
  while (deep.size() + std::string("/KQvK.rtbw").size() <= 255) deep += "/d";
  // The name /KQvK.rtbw has 10 characters, so the loop ends with the first folder longer than 245.
  // Taking off the last /d leaves 244 or 245, and the whole file name then has 254 or 255.
  deep.resize(deep.size() - 2);
  ASSERT_EQ(system(("mkdir -p '" + deep + "/d'").c_str()), 0);
  link_table(deep, shared, "KQvK.rtbw");         // name of at most 255 characters
  link_table(deep + "/d", shared, "KQvK.rtbw");  // 257 characters
  EXPECT_LE((deep + "/KQvK.rtbw").size(), 255u);
  EXPECT_GT((deep + "/d/KQvK.rtbw").size(), 255u);
  EXPECT_EQ(tb_init_quiet(deep), "info string Found 1 WDL, 0 DTM and 0 DTZ tablebase files.\n");
  EXPECT_EQ(tb_init_quiet(deep + "/d"), "info string Found 0 WDL, 0 DTM and 0 DTZ tablebase files.\n");
}

TEST_F(TBRegistry, IncompleteFilesAreReportedAndNotCounted) {
  REQUIRE_TB(shared);
  // 1000 is 40 modulo 64 and 17 is 17, while a table file is 16 modulo 64 long. The found field is
  // the count line that must follow the message.
  struct Case {
    const char* file;
    size_t size;
    const char* found;
  } cases[] = {
      {"KQvK.rtbw", 1000, "info string Found 0 WDL, 0 DTM and 0 DTZ tablebase files.\n"},
      {"KQvK.rtbz", 1000, "info string Found 1 WDL, 0 DTM and 0 DTZ tablebase files.\n"},
      {"KQvK.rtbm", 17, "info string Found 1 WDL, 0 DTM and 0 DTZ tablebase files.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // For the DTZ and DTM cases a good WDL file is present, which must still be counted beside the
    // incomplete one.
    if (std::string(c.file) != "KQvK.rtbw") link_table(dir.path, shared, "KQvK.rtbw");
    write_file(dir.file(c.file), std::string(c.size, '\0'));
    const CapturedOutput out = capture_output([&] { TB_init(dir.path.c_str()); });
    EXPECT_EQ(out.err, std::string("Incomplete tablebase file ") + c.file + "\n");
    EXPECT_EQ(out.out, std::string("info string Incomplete tablebase file ") + c.file + "\n" + c.found);
  }
  EXPECT_EQ(TB_MaxCardinalityDTM, 0);
}

TEST_F(TBRegistry, HashSlotsAndLeadingPawns) {
  REQUIRE_TB(shared);
  tb_init_quiet(shared);
  auto key_of = [](const char* fen) {
    auto pos = make_position(fen);
    return pos->state->materialKey;
  };
  // Counts the slots that point to the record, over the whole hash table, so a record entered
  // under both colour orders gives 2.
  auto slots_of = [](const TBEntryHeader* e) {
    int n = 0;
    for (const TBHashSlot& s : tbHash) n += s.entry.load() == e;
    return n;
  };
  // KRvKR: both keys are one, one slot.
  TBEntryHeader* krkr = tb_hash_slot(key_of("8/8/8/8/8/2k5/r7/KR6 w - - 0 1"))->entry;
  ASSERT_NE(krkr, nullptr);
  EXPECT_TRUE(krkr->symmetric);
  EXPECT_EQ(slots_of(krkr), 1);
  // KQvKR: two slots; a black queen against a white rook finds the same record.
  TBEntryHeader* kqkr = tb_hash_slot(key_of("8/8/8/8/8/2k5/r7/KQ6 w - - 0 1"))->entry;
  ASSERT_NE(kqkr, nullptr);
  EXPECT_FALSE(kqkr->symmetric);
  EXPECT_EQ(slots_of(kqkr), 2);
  EXPECT_EQ(tb_hash_slot(key_of("8/8/8/8/8/2k5/q7/KR6 w - - 0 1"))->entry, kqkr);
  // Colours exchanged and the board mirrored: the same result for the other side.
  auto a = make_position("8/8/8/8/8/2k5/r7/KQ6 w - - 0 1"), b = make_position("kq6/R7/2K5/8/8/8/8/8 b - - 0 1");
  int sa = 1, sb = 1;
  // The second position reaches the record through the swapped key, so the probe has to exchange
  // the colours and the side to move.
  EXPECT_EQ(probe_wdl_table(a.get(), &sa), probe_wdl_table(b.get(), &sb));
  EXPECT_EQ(sa, 1);
  EXPECT_EQ(sb, 1);
  // An absent material finds an empty slot.
  EXPECT_EQ(tb_hash_slot(key_of("8/8/8/8/8/2k5/8/KQQQ4 w - - 0 1"))->entry, nullptr);

  // The fields lead and other are the pawn counts of the side whose pawns lead the index and of
  // the other side; with pawns on both sides the smaller number leads.
  struct PawnCase {
    const char* fen;
    int lead, other;
  } pawnCases[] = {
      {"8/8/8/8/8/2k5/p7/KP6 w - - 0 1", 1, 1},   // KPvKP: white leads on a tie
      {"8/8/8/8/8/2k5/p7/KPP5 w - - 0 1", 1, 2},  // KPPvKP: the side with fewer pawns leads
      {"8/8/8/8/8/2k5/8/KP6 w - - 0 1", 1, 0},    // KPvK
      {"8/8/8/8/8/2k5/p7/KR6 w - - 0 1", 1, 0},   // KRvKP: the only pawns lead
  };
  for (const PawnCase& c : pawnCases) {
    // The cast holds only because each material here has pawns; a pawnless key would lead to the
    // other record type.
    auto* e = static_cast<TBPawnEntry*>(tb_hash_slot(key_of(c.fen))->entry.load());
    ASSERT_NE(e, nullptr) << c.fen;
    EXPECT_EQ(e->pawnCount[0], c.lead) << c.fen;
    EXPECT_EQ(e->pawnCount[1], c.other) << c.fen;
  }
}

TEST_F(TBRegistry, ReleaseAndReinitUnmapEverything) {
  REQUIRE_TB(shared);
  TempDir dir;
  for (const char* f : {"KQvK.rtbw", "KQvK.rtbz"}) link_table(dir.path, shared, f);
  const std::string first = tb_init_quiet(dir.path);
  auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
  int success;
  TB_probe_dtz(pos.get(), &success);
  EXPECT_NE(success, 0);
  // The DTZ probe needs the WDL value first, so one call maps both files.
  EXPECT_EQ(mappings_of("KQvK.rtbw"), 1);
  EXPECT_EQ(mappings_of("KQvK.rtbz"), 1);

  TB_release();
  EXPECT_EQ(mappings_of("KQvK.rtb"), 0);
  EXPECT_EQ(TB_probe_wdl(pos.get(), &success), 2);  // mapped again on demand
  EXPECT_EQ(mappings_of("KQvK.rtbw"), 1);

  EXPECT_EQ(tb_init_quiet(dir.path), first);  // the same counts, the old mappings gone
  // Init leaves nothing mapped; a table is mapped by the first probe that needs it.
  EXPECT_EQ(mappings_of("KQvK.rtb"), 0);
  tb_init_quiet("");
  EXPECT_EQ(mappings_of("KQvK.rtb"), 0);
}

TEST_F(TBRegistry, ATableThatFailsToLoadIsDisabledUntilTheNextInit) {
  REQUIRE_TB(shared);
  TempDir dir;
  // A copy and not a link, because the mapping check below searches for this folder's path.
  copy_file(shared + "/KQvK.rtbw", dir.file("KQvK.rtbw"));
  tb_init_quiet(dir.path);
  // The table is already registered, so its absence is met only when the first probe tries to load
  // it.
  std::remove(dir.file("KQvK.rtbw").c_str());
  auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
  int success = 1;
  EXPECT_EQ(TB_probe_wdl(pos.get(), &success), 0);
  EXPECT_EQ(success, 0);
  // The file is back, but the slot stays disabled: no second attempt.
  copy_file(shared + "/KQvK.rtbw", dir.file("KQvK.rtbw"));
  success = 1;
  TB_probe_wdl(pos.get(), &success);
  EXPECT_EQ(success, 0);
  EXPECT_EQ(mappings_of(dir.path), 0);
  tb_init_quiet(dir.path);
  EXPECT_EQ(TB_probe_wdl(pos.get(), &success), 2);
  EXPECT_EQ(success, 1);
}

}  // namespace
