/*
 * Gives the tests their positions, their data files and a way to run the engine binary. The
 * runners write the input to a private temporary folder, let a shell run the binary with
 * redirected streams, read the results back and delete the folder. The perft loaders find their
 * files through shared_dir and return an empty list when it finds no folder.
 */
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string shared_dir() {
  struct stat st;
  // An unset, empty or nonexistent override falls through to the folder beside the repository.
  if (const char* env = std::getenv("VELMAR_SHARED"); env && *env && stat(env, &st) == 0) return env;
  std::string dir = std::string(VELMAR_SOURCE_DIR) + "/../shared";
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  return "";
}

PositionPtr make_position(const std::string& fen, bool chess960) {
  PositionPtr pos(position_new(400, 10000));
  // Starting at slot 10 leaves earlier states in the array, so the one before the current exists
  // and can hold the end of the move list, here the start of the buffer.
  pos->state = pos->stateStack + 10;
  (pos->state - 1)->moveListEnd = pos->moveBuffer;
  pos_set(pos.get(), fen.c_str(), chess960);
  return pos;
}

std::string fen_of(const Position* pos) {
  char buf[128];
  pos_fen(pos, buf);
  return buf;
}

// A file that can't be opened gives an empty string, not an error.
static std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string run_engine(const std::string& input, const std::string& args, std::string* err) {
  return run_engine_with("", input, args, err);
}

std::string run_engine_with(const std::string& prefix, const std::string& input, const std::string& args,
                            std::string* err) {
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char dir[] = "/tmp/velmar-test-XXXXXX";
  if (!mkdtemp(dir)) return "";
  std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out", errf = std::string(dir) + "/err";
  // The temporary stream closes at the end of the statement, which flushes the input before the
  // shell opens it.
  std::ofstream(in, std::ios::binary) << input;
  // Prefix and arguments stay unquoted so that the shell splits them into words.
  std::string cmd = prefix + " '" + VELMAR_BINARY + "' " + args + " < '" + in + "' > '" + out + "' 2> '" + errf + "'";
  int rc = std::system(cmd.c_str());
  (void)rc;
  std::string result = slurp(out);
  if (err) *err = slurp(errf);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(errf.c_str());
  // rmdir removes only an empty folder, hence the three removals first.
  rmdir(dir);
  return result;
}

std::string run_engine_search(const std::string& input, int bestmoves) {
  char dir[] = "/tmp/velmar-test-XXXXXX";
  if (!mkdtemp(dir)) return "";
  std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
  std::ofstream(in, std::ios::binary) << input;
  // The polling loop may run grep before the engine prints; with no file, grep would print no
  // count and the loop would end at once.
  std::ofstream(out, std::ios::binary) << "";
  std::string wait = "n=0; while [ $(grep -c '^bestmove' '" + out + "') -lt " + std::to_string(bestmoves) +
                     " ] && [ $n -lt 2400 ]; do sleep 0.05; n=$((n+1)); done";
  // The group feeds the input, waits, then sends quit; the pipe stays open throughout because the
  // group is still running.
  std::string cmd =
      "( cat '" + in + "'; " + wait + "; echo quit ) | '" + VELMAR_BINARY + "' > '" + out + "' 2>/dev/null";
  int rc = std::system(cmd.c_str());
  (void)rc;
  std::string result = slurp(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int count_prefix(const std::string& text, const std::string& prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the line.
  for (const auto& line : lines_of(text)) n += line.rfind(prefix, 0) == 0;
  return n;
}

std::vector<PerftCase> load_perft_suite(const std::string& path) {
  std::vector<PerftCase> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    // An id line opens a new case, and later epd and perft lines belong to it; those before any id
    // are skipped.
    if (word == "id") {
      cases.emplace_back();
      ls >> cases.back().id;
    } else if (word == "epd" && !cases.empty()) {
      std::string rest;
      std::getline(ls, rest);
      // EPD lacks the two move counters of a FEN, so they are appended.
      cases.back().fen = rest.substr(rest.find_first_not_of(' ')) + " 0 1";
    } else if (word == "perft" && !cases.empty()) {
      int depth;
      uint64_t count;
      ls >> depth >> count;
      cases.back().counts.emplace_back(depth, count);
    }
  }
  return cases;
}

std::vector<PerftCase> load_all_perft_suites() {
  std::vector<PerftCase> all;
  std::string dir = shared_dir();
  if (dir.empty()) return all;
  for (const char* name : {"tricky.perft", "random.perft", "chess960.perft"}) {
    auto suite = load_perft_suite(dir + "/data/perft/" + name);
    // The file name keeps equal ids from different suites apart.
    for (auto& c : suite) c.id = std::string(name) + ":" + c.id;
    all.insert(all.end(), suite.begin(), suite.end());
  }
  return all;
}
