// Loading the network through the engine binary: error lines and exit status, mode names, reloading,
// where the default network comes from, and the eval command's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "eval/eval_trace.h"
#include "eval/evaluate.h"
#include "nnue/nnue.h"
#include "nnue_support.h"
#include "support.h"

namespace {

// Writes the test network into a file.
std::string write_net(const NetTestDir& dir, const std::string& name, TestNet net) {
  // The bytes come from the test parameters, not from a stored file, so values computed in the
  // process with the same TestNet are comparable with what the engine prints.
  const std::vector<uint8_t> b = net_file_bytes(test_net(net));
  EXPECT_TRUE(write_bytes(dir.file(name), std::string(b.begin(), b.end())));
  return dir.file(name);
}

// The text stops after the prefix of the third line, so that a caller can cut the output there and
// look at the rest on its own.
std::string error_lines(const std::string& path) {
  return "info string ERROR: The network file " + path +
         " was not loaded successfully.\ninfo string ERROR: The default net can be downloaded from:\n"
         "info string ERROR: ";
}

// The three error lines end the output; the third names the default network's file.
void expect_load_error(const EngineRun& run, const std::string& path) {
  EXPECT_EQ(run.status, 1);
  // The path is part of the searched text, so an error about some other file does not satisfy the
  // check.
  const size_t at = run.out.find(error_lines(path));
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string third = run.out.substr(at + error_lines(path).size());
  // The cut-off text runs to the end of the output, so a count of one means that the third line is
  // finished and is the last. An answered isready would add a second newline.
  EXPECT_EQ(std::count(third.begin(), third.end(), '\n'), 1) << "nothing follows the third line: " << third;
  if (nnue_embedded_data()) {
    EXPECT_NE(third.find(NnueDefaultName), std::string::npos) << third;
  }
}

TEST(NnueBinary, FileThatCannotBeLoadedEndsTheProcessInEveryMode) {
  NetTestDir dir;
  const std::string valid = write_net(dir, "valid.nnue", NET_MODERATE_A);
  std::ifstream in(valid, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each damaged file differs from the valid one in one respect. These two keep the right headers
  // and miss the size by one byte either way.
  write_bytes(dir.file("long.nnue"), bytes + "x");
  write_bytes(dir.file("short.nnue"), bytes.substr(0, bytes.size() - 1));
  // The string itself is changed here, so this has to follow the two copies above. Flipping a bit
  // keeps the size right and leaves only the header to object to.
  bytes[4] ^= 1;  // network hash
  write_bytes(dir.file("header.nnue"), bytes);

  struct Case {
    const char* mode;
    const char* file;
    const char* trigger;
  };
  // The table covers the three modes and several commands that make the engine load, not every
  // combination. Classical is included because a bad file ends the process in that mode too.
  const Case cases[] = {
      {"Classical", "absent.nnue", "isready"},   {"Pure", "long.nnue", "isready"},
      {"Hybrid", "short.nnue", "ucinewgame"},    {"classical", "header.nnue", "go depth 1"},
      {"Pure", "absent.nnue", "bench 16 1 1"},   {"Hybrid", "", "isready"},
  };
  for (const Case& c : cases) {
    const std::string path = *c.file ? dir.file(c.file) : dir.path;  // the last: a folder
    SCOPED_TRACE(std::string(c.mode) + " " + path + " " + c.trigger);
    // An isready after the others must not be answered; bench runs beside the command loop, which
    // answers isready at once.
    const bool bench = !std::strncmp(c.trigger, "bench", 5);
    const EngineRun run = run_binary_in(VELMAR_BINARY, dir.path,
                                        std::string("setoption name Use NNUE value ") + c.mode +
                                            "\nsetoption name EvalFile value " + path + "\n" + c.trigger + "\n" +
                                            (bench ? "" : "isready\n"));
    expect_load_error(run, path);
    // For the commands other than bench, the script still holds an isready at or after the
    // trigger, so a missing answer shows that the process ended first. The bench run sends none.
    EXPECT_EQ(run.out.find("readyok"), std::string::npos);
  }
}

TEST(NnueBinary, ModeNamesInAnyLetterCase) {
  const std::string file = NnueDefaultName;
  struct Case {
    const char* value;
    std::string notice;
  };
  // The notice has one fixed spelling whatever case was typed, and a name that is no mode, such as
  // "neither", ends up as Hybrid.
  const Case cases[] = {
      {"pure", "Pure NNUE evaluation using " + file},     {"PURE", "Pure NNUE evaluation using " + file},
      {"Pure", "Pure NNUE evaluation using " + file},     {"classical", "Classical evaluation"},
      {"CLASSICAL", "Classical evaluation"},              {"cLaSsIcAl", "Classical evaluation"},
      {"HYBRID", "Hybrid NNUE evaluation using " + file}, {"neither", "Hybrid NNUE evaluation using " + file},
  };
  for (const Case& c : cases) {
    // The shortest search is enough to get the notice printed. The check below takes it up to its
    // newline, so a longer or different line does not pass.
    const std::string out = run_engine_search(std::string("setoption name Use NNUE value ") + c.value + "\ngo depth 1\n");
    EXPECT_NE(out.find("info string " + c.notice + " enabled.\n"), std::string::npos) << c.value << "\n" << out;
  }
}

// A shell script that feeds the engine step by step: after each step's input but the last it waits
// until the engine has answered every isready so far, then runs the step's shell action.
struct Step {
  // Goes into the script between single quotes, so it must not contain one. Its newlines reach the
  // engine as they are, because printf gets the text as an argument to %s.
  std::string input;
  // Runs in the engine's working folder. The action of the last step is ignored.
  std::string action;
};

// The script pipes a group of commands into the engine while that same group polls the engine's
// output file. The end of the group closes the engine's input. The script and its outputs live in
// a folder of their own, apart from the one under test.
EngineRun run_steps(const std::string& folder, const std::vector<Step>& steps) {
  NetTestDir io;
  std::string script = "{\n";
  // A running total, because grep counts over the whole output so far. Steps with one isready each
  // wait for 1, then 2 answers.
  int ready = 0;
  for (const Step& s : steps) {
    script += "printf '%s' '" + s.input + "'\n";
    // This compares addresses, so the loop variable must stay a reference. The last step does not
    // wait, as its input may end the engine without an answer.
    if (&s == &steps.back()) break;
    for (size_t p = s.input.find("isready"); p != std::string::npos; p = s.input.find("isready", p + 1)) ready++;
    // 600 polls of 0.05 seconds limit the wait to roughly half a minute. After that the script
    // goes on, and the test's own checks have to notice the missing answer.
    script += "for i in $(seq 600); do [ $(grep -c readyok '" + io.file("out") + "') -ge " + std::to_string(ready) +
              " ] && break; sleep 0.05; done\n" + s.action + "\n";
  }
  // The status of a pipeline is that of its last command, so $? here is the engine's exit status
  // and not that of the feeding group.
  script += "} | '" + std::string(VELMAR_BINARY) + "' > '" + io.file("out") + "' 2>/dev/null\necho $? > '" +
            io.file("status") + "'\n";
  write_bytes(io.file("script"), script);
  std::system(("cd '" + folder + "' && bash '" + io.file("script") + "'").c_str());
  std::ifstream out(io.file("out")), status(io.file("status"));
  // The status stays -1 if its file is absent or empty, which no check for 0 or 1 accepts.
  EngineRun run{std::string((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>()), -1};
  status >> run.status;
  return run;
}

TEST(NnueBinary, SamePathIsNotReadAgain) {
  NetTestDir dir;
  const std::string a = write_net(dir, "a.nnue", NET_MODERATE_A), b = write_net(dir, "b.nnue", NET_MODERATE_B);
  PositionPtr pos = make_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  load_params(test_net(NET_MODERATE_A));
  const Value expected = network_value(pos.get());

  // The first action overwrites a.nnue with 1000 bytes of the other network, once the engine has
  // loaded it. Naming the same path again must keep the loaded network. Going to b.nnue and back
  // forces a real read of the damaged file, which must fail.
  const EngineRun run = run_steps(dir.path, {
      {"setoption name EvalFile value " + a + "\nisready\n", "head -c 1000 " + b + " > " + a},
      {"setoption name EvalFile value " + a + "\nisready\neval\n", ""},
      {"setoption name EvalFile value " + b + "\nisready\nsetoption name EvalFile value " + a + "\nisready\n", ""},
  });
  int value = 0;
  ASSERT_TRUE(nnue_value_of_eval_output(run.out, &value)) << run.out;
  EXPECT_EQ(value, expected) << "the network of the damaged file's first reading stays in memory";
  const std::regex ready("readyok");
  // One answer each for the first two steps and one after b.nnue. The fourth isready meets the
  // damaged file and gets none.
  EXPECT_EQ(std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), ready), std::sregex_iterator()), 3);
  expect_load_error(run, a);
}

// With the default name: a file in the working folder, else one beside the program, else the built-in copy.
TEST(NnueBinary, DefaultNetworkComesFromTheFolderTheProgramOrItself) {
  if (!nnue_embedded_data()) GTEST_SKIP() << "this build carries no network (nets/ was empty)";
  PositionPtr pos = make_position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  ASSERT_TRUE(nnue_load_memory(nnue_embedded_data(), nnue_embedded_size()));
  const Value embedded = -network_value(pos.get());  // Black to move; eval prints White's view
  // The embedded network's value must be taken before this load replaces that network in memory.
  load_params(test_net(NET_MODERATE_B));
  pos->state->accumulatorComputed = false;  // computed with the other network
  const Value other = -network_value(pos.get());
  ASSERT_NE(embedded, other) << "the built-in and the test network should tell this position apart";

  NetTestDir empty, withFile, programDir, damaged;
  write_net(withFile, NnueDefaultName, NET_MODERATE_B);
  write_net(programDir, NnueDefaultName, NET_MODERATE_B);
  const std::string program = programDir.file("velmar");
  // The copy makes programDir the program's own folder, so the network written there lies beside
  // it.
  ASSERT_EQ(std::system(("cp '" + std::string(VELMAR_BINARY) + "' '" + program + "'").c_str()), 0);
  write_bytes(damaged.file(NnueDefaultName), "not a network");

  struct Case {
    const char* name;
    std::string binary, folder;
    Value expected;
  };
  // In the last case the damaged file in the working folder is found first and must fail, without
  // falling back to the good one beside the program. Its expected value is not used.
  const Case cases[] = {
      {"nothing on disk", VELMAR_BINARY, empty.path, embedded},
      {"file in the working folder", VELMAR_BINARY, withFile.path, other},
      {"file beside the program", program, empty.path, other},
      {"working folder before the program's", program, damaged.path, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_binary_in(c.binary, c.folder, "isready\nposition startpos moves e2e4\neval\n");
    if (c.folder == damaged.path) {
      // EvalFile was never set in this run, so the error shows the bare default name and not a
      // full path.
      expect_load_error(run, NnueDefaultName);
      continue;
    }
    EXPECT_EQ(run.status, 0);
    int value = 0;
    ASSERT_TRUE(nnue_value_of_eval_output(run.out, &value)) << run.out;
    EXPECT_EQ(value, c.expected);
  }
}

// eval shows the network's and the classical value from White's side, and the one the hybrid mode takes.
TEST(NnueEval, ShowsBothValuesAndTheHybridChoice) {
  load_params(test_net(NET_MODERATE_A));
  struct Case {
    const char* fen;
    uint64_t nodes;
    bool network;
  };
  // The second and third cases share one position and differ only in the node count, which shows
  // that the hybrid choice depends on the counter as well as on the material.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, true},     // balanced
      {"rnbqkbnr/ppp1pppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0, false},    // a pawn, node count ...000
      {"rnbqkbnr/ppp1pppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 1, true},     // ... and ...001
      {"4k3/8/8/8/8/8/8/QQQ1K3 b - - 0 1", 0, false},                            // three queens
  };
  const int saved = useNNUE;
  // Mode 0 is the hybrid one, whose choice is checked below.
  useNNUE = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    PositionPtr pos = make_position(c.fen);
    pos->nodes = c.nodes;
    // network_value is from the side to move, the printed values from White's. With Black to move,
    // a value of 50 has to be printed as -50.
    const int sign = stm(pos.get()) == WHITE ? 1 : -1;
    const Value network = sign * network_value(pos.get());
    testing::internal::CaptureStdout();
    print_eval(pos.get());
    const std::string out = testing::internal::GetCapturedStdout();
    int value = 0;
    ASSERT_TRUE(nnue_value_of_eval_output(out, &value)) << out;
    EXPECT_EQ(value, network);
    std::smatch m;
    // The group captures the integer in parentheses after the signed decimal figure: "+0.50 (104,"
    // would give 104. It is copied into an int because m is overwritten by the next search.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Classical evaluation: [-+][0-9.]+ \\((-?[0-9]+),"))) << out;
    const int classical = std::stoi(m[1].str());
    EXPECT_NE(out.find(std::string("Hybrid mode uses: ") + (c.network ? "NNUE" : "Classical") + "\n"),
              std::string::npos)
        << out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Final evaluation: [-+][0-9.]+ \\((-?[0-9]+),"))) << out;
    EXPECT_EQ(std::stoi(m[1].str()), c.network ? network : classical);
  }
  useNNUE = saved;
}

}  // namespace
