// Fuzzes command sequences fed to the command loop through its standard input: every `go` limit,
// `stop`, `ponderhit`, `position`, `setoption` of every option, `d`, `eval`, `perft`, `bench`.
// Nothing may crash, overrun a buffer or hang.
//
// So that one input takes milliseconds, a few values are held small before the loop sees them:
// bench and perft sizes, Hash and Threads; file options name one of a few known paths (a fuzzed
// path could name any file of the machine). Searches need no such care: the next command that
// starts one, or the end of the input, ends the one before.
#include <stdio_ext.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/options.h"
#include "frontend/uci.h"
#include "fuzz_support.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) i++;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) i++;
    if (i > start) tokens.emplace_back(line.substr(start, i - start));
  }
  return tokens;
}

std::string join(const std::vector<std::string>& tokens) {
  std::string s;
  for (const auto& t : tokens) s += (s.empty() ? "" : " ") + t;
  return s;
}

unsigned small(const std::string& token, unsigned most) {
  unsigned h = 0;
  for (char c : token) h = h * 31 + static_cast<unsigned char>(c);
  return 1 + h % most;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const std::vector<std::string>& known_paths() {
  static std::vector<std::string> paths;
  if (paths.empty()) {
    paths = {"<empty>", "", fuzz_dir() + "/absent", fuzz_dir()};
    std::string shared = fuzz_shared_dir();
    if (!shared.empty()) {
      paths.push_back(shared + "/data/tb");
      paths.push_back(shared + "/data/books/lasker-trap.bin");
      paths.push_back(shared + "/data/books/gnuchess.bin");
      paths.push_back(shared + "/data/tb:" + fuzz_dir());
    }
  }
  return paths;
}

// bench [hash] [threads] [limit] [default|current] [type] [eval]: sizes of at most 2 (absent ones
// too, as bench's own default depth is 13), the built-in positions or the current one.
std::string tame_bench(const std::vector<std::string>& t) {
  std::string out = "bench";
  for (size_t i = 1; i <= 3; i++) out += " " + std::to_string(small(i < t.size() ? t[i] : "", 2));
  if (t.size() > 4) out += t[4] == "default" ? " default" : " current";
  for (size_t i = 5; i < t.size() && i <= 6; i++) out += " " + t[i];
  return out;
}

// setoption as setoption() reads it: the name runs to "value", the value to the end of the line.
std::string tame_setoption(const std::string& line) {
  size_t n = line.find("name");
  if (n == std::string::npos) return line;
  size_t nameStart = n + 4;
  while (nameStart < line.size() && is_blank(line[nameStart])) nameStart++;
  size_t v = line.find("value", nameStart);
  if (v == std::string::npos) return line;
  size_t nameEnd = v;
  while (nameEnd > nameStart && is_blank(line[nameEnd - 1])) nameEnd--;
  std::string_view name = std::string_view(line).substr(nameStart, nameEnd - nameStart);
  std::string value = line.substr(v + 5);
  std::string head = line.substr(0, v + 5) + " ";
  if (same_name(name, "Threads")) return head + std::to_string(std::atoi(value.c_str()) % 5);
  if (same_name(name, "Hash")) return head + std::to_string(std::atoi(value.c_str()) % 65);
  if (same_name(name, "UmbralPath") || same_name(name, "BookFile") || same_name(name, "BookFile2"))
    return head + known_paths()[small(value, unsigned(known_paths().size())) - 1];
  if (same_name(name, "EvalFile")) return head + option_default_string_value(OPTION_EVAL_FILE);
  return line;
}

std::string tame(std::string line) {
  line = line.substr(0, line.find('\0'));  // the loop reads a line as a C string
  std::vector<std::string> t = split(line);
  if (t.empty()) return line;
  if (t[0] == "bench") return tame_bench(t);
  if (t[0] == "perft") return "perft " + std::to_string(small(t.size() > 1 ? t[1] : "", 2));
  if (t[0] == "setoption") return tame_setoption(line);
  if (t[0] == "go")
    for (size_t i = 1; i < t.size(); i++)
      if (t[i] == "perft") {
        if (i + 1 < t.size()) t[i + 1] = std::to_string(small(t[i + 1], 2));
        return join(t);
      }
  return line;
}

// The loop reads standard input: hand it the text through a pipe.
void feed_stdin(const std::string& text) {
  int fds[2];
  if (pipe(fds)) std::abort();
  FUZZ_CHECK(write(fds[1], text.data(), text.size()) == ssize_t(text.size()));
  close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  __fpurge(stdin);
  clearerr(stdin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;  // the pipe takes the whole text at once
  std::string text(reinterpret_cast<const char*>(data), size), tamed;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    tamed += tame(text.substr(start, end - start));
    if (end < text.size()) tamed += '\n';
    start = end + 1;
  }
  options_init();  // every input starts from the defaults
  feed_stdin(tamed);
  char name[] = "velmar";
  char* argv[] = {name, nullptr};
  uci_loop(1, argv);
  return 0;
}
