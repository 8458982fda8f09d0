/*
 * Supports the tablebase tests with folder lookup, output capture, file copies and random
 * positions. Capture works on file descriptors: capture_begin points one at a temporary file and
 * hands back that file's name and a duplicate of the old descriptor, and capture_end needs both to
 * restore the descriptor and read the text.
 */
#include "tb_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "board/bitboard.h"
#include "board/placement_fen.h"
#include "tablebases/tbprobe.h"

std::string tb_dir() {
  const std::string shared = shared_dir();
  if (shared.empty()) return "";
  const std::string dir = shared + "/data/tb";
  struct stat st;
  // One table, KQvK.rtbw, stands for the whole folder; without it the result is empty and callers
  // skip.
  return stat((dir + "/KQvK.rtbw").c_str(), &st) == 0 ? dir : "";
}

std::string tb_init_quiet(const std::string& path) {
  return capture_output([&] { TB_init(path.c_str()); }).out;
}

std::string capture_begin(int fd, int* saved) {
  char name[] = "/tmp/velmar-capture-XXXXXX";
  const int tmp = mkstemp(name);
  *saved = dup(fd);
  dup2(tmp, fd);
  // fd refers to the file by itself now, so the extra descriptor can go.
  close(tmp);
  return name;
}

std::string capture_end(int fd, int saved, const std::string& file) {
  dup2(saved, fd);
  close(saved);
  std::string text = read_file(file);
  std::remove(file.c_str());
  return text;
}

TempDir::TempDir() {
  char name[] = "/tmp/velmar-tb-XXXXXX";
  path = mkdtemp(name);
}

TempDir::~TempDir() { std::filesystem::remove_all(path); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

void copy_file(const std::string& from, const std::string& to, size_t limit) {
  std::string data = read_file(from);
  if (data.size() > limit) data.resize(limit);
  write_file(to, data);
}

// Random legal positions of a material, for both sides to move.
std::vector<std::string> positions_of(const std::string& material, int count, uint64_t seed) {
  // The same seed repeats the same list, which may hold duplicates.
  std::mt19937_64 rng(seed);
  std::vector<std::string> fens;
  while (int(fens.size()) < count) {
    char board[64] = {};
    bool ok = true, black = false;
    for (char c : material) {
      if (c == 'v') {
        black = true;
        continue;
      }
      const int s = int(rng() % 64);
      // An occupied square, or a pawn on squares 0-7 or 56-63, rejects the whole board, not just
      // this piece.
      if (board[s] || (c == 'P' && (s < 8 || s >= 56))) ok = false;
      board[s] = black ? char(c - 'A' + 'a') : c;
    }
    if (!ok) continue;
    const std::string fen = placement_fen(board, rng() & 1 ? WHITE : BLACK);
    auto pos = make_position(fen);
    const Color us = stm(pos.get());
    // Drops positions where the side to move could already take the other king.
    if (attackers_to(pos.get(), king_square(pos.get(), us ^ 1)) & pieces_c(pos.get(), us)) continue;
    fens.push_back(fen);
  }
  return fens;
}
