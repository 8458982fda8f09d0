// The options table: defaults, setoption parsing, and which changes wait for isready.
#include "frontend/options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The options table and delayedSettings are shared by the whole test process, so each test starts
// from the defaults and puts the delayed settings back. The order matters in both directions:
// options_init writes delayedSettings, so the copy is taken before it in SetUp and restored after
// it in TearDown.
class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = delayedSettings;
    options_init();
  }
  void TearDown() override {
    options_init();
    delayedSettings = saved;
  }
  // setoption takes a writable buffer, so the literal is copied into a string that lives until the
  // call returns.
  static void set(const char* text) {
    std::string s = text;
    setoption(s.data());
  }
  Settings saved;
};

TEST_F(Options, DefaultsAfterInit) {
  EXPECT_EQ(option_value(OPTION_CONTEMPT), 24);
  EXPECT_EQ(option_value(OPTION_THREADS), 1);
  EXPECT_EQ(option_value(OPTION_HASH), 16);
  EXPECT_EQ(option_value(OPTION_BOOK_DEPTH), 255);
  EXPECT_EQ(option_value(OPTION_UMBRAL_50_MOVE_RULE), 1);
  EXPECT_STREQ(option_string_value(OPTION_USE_NNUE), "hybrid");
  EXPECT_STREQ(option_string_value(OPTION_ANALYSIS_CONTEMPT), "off");
  EXPECT_STREQ(option_string_value(OPTION_UMBRAL_PATH), "<empty>");
  EXPECT_EQ(delayedSettings.numThreads, 1u);
  EXPECT_EQ(delayedSettings.ttSize, 16u);
  EXPECT_TRUE(delayedSettings.largePages);
}

// Names and combo values match in any case, but check values do not: "TRUE" leaves UCI_Chess960 at
// 0. A number outside the range or no number at all leaves the old value, so Hash 0 and 40000000
// both end at 16, and Contempt takes -100 but stays at 24 for -101. String values keep their inner
// spaces, and a missing one becomes "<empty>".
TEST_F(Options, SetoptionParsing) {
  struct Case {
    const char* command;
    int row;
    int value;         // for check and spin rows
    const char* text;  // for string and combo rows
  } cases[] = {
      {"name hash value 64", OPTION_HASH, 64, nullptr},
      {"name Hash value 0", OPTION_HASH, 16, nullptr},
      {"name Hash value 40000000", OPTION_HASH, 16, nullptr},
      {"name Hash value many", OPTION_HASH, 16, nullptr},
      {"name  \tMultiPV   value   3", OPTION_MULTIPV, 3, nullptr},
      {"name UCI_Chess960 value TRUE", OPTION_CHESS960, 0, nullptr},
      {"name UCI_Chess960 value true", OPTION_CHESS960, 1, nullptr},
      {"name Move Overhead value 100", OPTION_MOVE_OVERHEAD, 100, nullptr},
      {"name Contempt value -100", OPTION_CONTEMPT, -100, nullptr},
      {"name Contempt value -101", OPTION_CONTEMPT, 24, nullptr},
      {"name Use NNUE value PURE", OPTION_USE_NNUE, 0, "pure"},
      {"name EvalFile value /my nets/a b.nnue", OPTION_EVAL_FILE, 0, "/my nets/a b.nnue"},
      {"name EvalFile", OPTION_EVAL_FILE, 0, "<empty>"},
      {"name EvalFile value", OPTION_EVAL_FILE, 0, "<empty>"},
  };
  for (const auto& c : cases) {
    // Starting each row from the defaults makes the refused rows meaningful: the 16 they expect is
    // the default and not a leftover of the row before.
    options_init();
    set(c.command);
    if (c.text)
      EXPECT_STREQ(option_string_value(c.row), c.text) << c.command;
    else
      EXPECT_EQ(option_value(c.row), c.value) << c.command;
  }
}

// The tablebase options answer to the names GUIs use as well: either name sets both rows.
TEST_F(Options, SyzygyNamesShareTheUmbralValues) {
  struct Case {
    const char* command;
    int row, alias;
    int value;         // check and spin rows
    const char* text;  // string rows
  } cases[] = {
      {"name SyzygyProbeLimit value 5", OPTION_UMBRAL_PROBE_LIMIT, OPTION_SYZYGY_PROBE_LIMIT, 5, nullptr},
      {"name UmbralProbeLimit value 3", OPTION_UMBRAL_PROBE_LIMIT, OPTION_SYZYGY_PROBE_LIMIT, 3, nullptr},
      {"name syzygyprobedepth value 12", OPTION_UMBRAL_PROBE_DEPTH, OPTION_SYZYGY_PROBE_DEPTH, 12, nullptr},
      {"name Syzygy50MoveRule value false", OPTION_UMBRAL_50_MOVE_RULE, OPTION_SYZYGY_50_MOVE_RULE, 0, nullptr},
      {"name Umbral50MoveRule value false", OPTION_UMBRAL_50_MOVE_RULE, OPTION_SYZYGY_50_MOVE_RULE, 0, nullptr},
      {"name SyzygyPath value /no/such/folder", OPTION_UMBRAL_PATH, OPTION_SYZYGY_PATH, 0, "/no/such/folder"},
      {"name UmbralPath value /no/other", OPTION_UMBRAL_PATH, OPTION_SYZYGY_PATH, 0, "/no/other"},
      {"name SyzygyProbeLimit value 8", OPTION_UMBRAL_PROBE_LIMIT, OPTION_SYZYGY_PROBE_LIMIT, 7, nullptr},  // refused
  };
  for (const auto& c : cases) {
    // Without the reset, a value set through one name could satisfy a later row. The refused limit
    // of 8 is above the maximum of 7, so both rows must still show the default 7.
    options_init();
    ::testing::internal::CaptureStdout();
    set(c.command);
    ::testing::internal::GetCapturedStdout();
    if (c.text) {
      EXPECT_STREQ(option_string_value(c.row), c.text) << c.command;
      EXPECT_STREQ(option_string_value(c.alias), c.text) << c.command;
    } else {
      EXPECT_EQ(option_value(c.row), c.value) << c.command;
      EXPECT_EQ(option_value(c.alias), c.value) << c.command;
    }
  }
}

// The three values land in delayedSettings, while settings, which describes what is in effect,
// must not follow yet. The last check relies on the test process not already running with a table
// size of 64.
TEST_F(Options, HeavyChangesOnlyRecordTheWish) {
  set("name Hash value 64");
  set("name Threads value 3");
  set("name LargePages value false");
  EXPECT_EQ(delayedSettings.ttSize, 64u);
  EXPECT_EQ(delayedSettings.numThreads, 3u);
  EXPECT_FALSE(delayedSettings.largePages);
  EXPECT_NE(settings.ttSize, 64u);
}

// Skill Level and NUMA get the same answer as a name that does not exist. A command without a name
// reports an empty one. The text is compared whole, so nothing else may appear on stderr.
TEST_F(Options, UnknownAndHiddenNamesAreReported) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {
      {"name Skill Level value 5", "No such option: Skill Level\n"},
      {"name NUMA value all", "No such option: NUMA\n"},
      {"name Frobnicate", "No such option: Frobnicate\n"},
      {"value 5", "No such option: \n"},
      {"", "No such option: \n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    set(c.command);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.command;
  }
}

// The capture starts before the Hash change, so a line printed by setoption itself would upset the
// count of 30 as well. Hash is now 64, yet its row must still read "default 16". The two hidden
// names must not appear.
TEST_F(Options, ListShowsThirtyOptionsWithTheirDefaults) {
  ::testing::internal::CaptureStdout();
  set("name Hash value 64");  // current values are never listed
  print_options();
  std::string out = ::testing::internal::GetCapturedStdout();
  int lines = 0;
  // The comparison yields 0 or 1, so this counts line ends.
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 30);
  EXPECT_NE(out.find("option name Hash type spin default 16 min 1 max 33554432\n"), std::string::npos);
  EXPECT_NE(out.find("option name Use NNUE type combo default Hybrid var Hybrid var Pure var Classical\n"),
            std::string::npos);
  EXPECT_NE(out.find("option name Clear Hash type button\n"), std::string::npos);
  EXPECT_NE(out.find("option name Ponder type check default false\n"), std::string::npos);
  EXPECT_NE(out.find("option name BookFile type string default <empty>\n"), std::string::npos);
  EXPECT_NE(out.find("option name SyzygyPath type string default <empty>\n"), std::string::npos);
  EXPECT_NE(out.find("option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"), std::string::npos);
  EXPECT_NE(out.find("option name UCI_ShowWDL type check default false\n"), std::string::npos);
  EXPECT_NE(out.find("option name Debug Log File type string default <empty>\n"), std::string::npos);
  EXPECT_EQ(out.find("Skill Level"), std::string::npos);
  EXPECT_EQ(out.find("NUMA"), std::string::npos);
}

}  // namespace
