// The velmar-tbgen program: its options, its refusals, and a folder it writes that the engine uses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "../tablebases/tb_test_util.h"
#include "tablebases/tbprobe.h"

namespace {

// Runs the generator with the arguments; returns its exit status and fills its standard output.
int run_tbgen(const std::string& args, std::string* out) {
  // popen hands the line to a shell, which splits args at spaces, so one string can hold several
  // options. Standard error is dropped, so out holds standard output alone.
  const std::string cmd = std::string(VELMAR_TBGEN_BINARY) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  out->clear();
  char buf[4096];
  // Reading on until fread returns 0 drains the pipe before pclose, so the program is not cut off
  // while still writing.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TbgenProgram, HelpDescribesEveryOption) {
  std::string out;
  ASSERT_EQ(run_tbgen("--help", &out), 0);
  for (const char* option : {"--out DIR", "--threads N", "--dtm-maps MODE", "auto", "loss-only", "mapped", "--check MODE", "stored", "--no-check",
                             "--quiet", "--help", "MATERIAL"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST(TbgenProgram, RefusesBadArguments) {
  TempDir dir;
  const std::string out = "--out " + dir.path;
  // In order: no arguments, no folder, no material, an unknown piece letter, bare kings, zero
  // threads, two unknown modes, an unknown option, and an option whose value is missing at the
  // end.
  const std::vector<std::string> bad = {"",
                                        "KQvK",
                                        out,
                                        out + " KQvKX",
                                        out + " KvK",
                                        out + " --threads 0 KQvK",
                                        out + " --dtm-maps some KQvK",
                                        out + " --check some KQvK",
                                        out + " --frobnicate KQvK",
                                        out + " KQvK --threads"};
  for (const std::string& args : bad) {
    std::string text;
    EXPECT_EQ(run_tbgen(args, &text), 1) << args;
  }
  std::string text;
  // These arguments are well formed, but the folder cannot be made under /proc. Status 2 thus
  // tells a failure to write from a refused command line, which gives 1.
  EXPECT_EQ(run_tbgen("--out /proc/velmar-no-such-folder KQvK", &text), 2);
}

// The folder holds the requested material and what it depends on, in both value-map forms, and
// the engine registers and probes it.
TEST(TbgenProgram, WritesAFolderTheEngineUses) {
  struct Case {
    const char* mode;
    bool lossOnly;
  };
  for (const Case c : {Case{"loss-only", true}, Case{"mapped", false}}) {
    TempDir dir;
    std::string out;
    // The material is given as KvKQ on purpose: the output and the file name below must use the
    // canonical KQvK.
    ASSERT_EQ(run_tbgen("--quiet --threads 2 --dtm-maps " + std::string(c.mode) + " --out " + dir.path + " KvKQ", &out),
              0)
        << out;
    EXPECT_NE(out.find("KQvK: solved"), std::string::npos) << out;
    EXPECT_NE(out.find("; checked in "), std::string::npos) << out;
    const std::string dtm = read_file(dir.file("KQvK.rtbm"));
    // ASSERT rather than EXPECT, because dtm[4] is read below and a missing or short file must end
    // the test first.
    ASSERT_GT(dtm.size(), 5u);
    EXPECT_EQ(dtm.size() % 64, 16u);
    EXPECT_EQ(bool(dtm[4] & 4), c.lossOnly) << c.mode;
    // One file of each kind is enough here: the only capture in KQvK leaves bare kings, so no
    // other table is needed.
    EXPECT_EQ(tb_init_quiet(dir.path), "info string Found 1 WDL, 1 DTM and 0 DTZ tablebase files.\n");
    auto pos = make_position("8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1");
    int success;
    EXPECT_EQ(TB_probe_wdl(pos.get(), &success), 2);
    EXPECT_EQ(success, 1);
    TB_init("");
  }
}

}  // namespace
