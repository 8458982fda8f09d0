/*
 * Gives the generator tests solved tables, writes them out as table files and reads values back
 * for comparison. Solving walks a material's dependencies in order and fills a TableSet, taking
 * each table from a disk cache when it can. The other helpers work on those solved tables: one
 * writes every table of a set, one probes each valid position through the engine, and one finds
 * the mate distance of a FEN by trying its legal moves. The parallel work shares a single pool.
 */
#include "tbgen_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../file_lock.h"
#include "moves/movegen.h"
#include "self_check.h"
#include "tablebases/tbprobe.h"

WorkPool& test_pool() {
  // Between two and eight workers: hardware_concurrency may return 0 when it cannot tell, which
  // still gives two, and 32 cores give eight.
  static WorkPool pool(int(std::max(2u, std::min(8u, std::thread::hardware_concurrency()))));
  return pool;
}

namespace {

// Solved tables are kept on disk beside the test binary, one file per material, so the test
// processes of one build solve each material once. A lock per material serialises its solving;
// locks are taken one at a time, each after the material's dependencies are loaded.
std::string cache_dir() {
  struct stat st;
  if (stat("/proc/self/exe", &st) != 0) return "";
  const std::string base = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/tbgen-solved";
  // The binary's modification time and size name the folder, so a rebuilt binary does not read
  // tables solved by older code.
  const std::string dir = base + "/" + std::to_string(st.st_mtim.tv_sec) + "-" + std::to_string(st.st_size);
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    // The tables of earlier builds go: they may differ and they are large.
    for (const auto& old : std::filesystem::directory_iterator(base, ec))
      if (old.path() != dir) std::filesystem::remove_all(old.path(), ec);
  }
  // This call sets ec afresh, so an error left by the cleanup, such as base not existing on a
  // first run, does not turn the cache off.
  std::filesystem::create_directories(dir, ec);
  return ec ? "" : dir;
}

// Needs t->lay set beforehand, since a file with another position count is refused. The count is
// followed by two bytes per position for dtm and one for wdl, so 1000 positions take 8 + 2000 +
// 1000 bytes. After a false return the table may be partly filled and must be dropped.
bool load_cached(const std::string& file, Table* t) {
  std::ifstream in(file, std::ios::binary);
  uint64_t size = 0;
  if (!in.read(reinterpret_cast<char*>(&size), sizeof size) || size != t->lay.size) return false;
  t->dtm.resize(size);
  t->wdl.resize(size);
  in.read(reinterpret_cast<char*>(t->dtm.data()), std::streamsize(2 * size));
  in.read(reinterpret_cast<char*>(t->wdl.data()), std::streamsize(size));
  return bool(in);
}

void store_cached(const std::string& file, const Table& t) {
  // Written under a temporary name and renamed at the end, so the final name does not show a
  // half-written table. The inner block closes the stream before the rename.
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const uint64_t size = t.lay.size;
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(t.dtm.data()), std::streamsize(2 * size));
    out.write(reinterpret_cast<const char*>(t.wdl.data()), std::streamsize(size));
    if (!out) return;
  }
  std::rename(tmp.c_str(), file.c_str());
}

}  // namespace

// The reference points into the set, which owns the table and must outlive it. The name may have
// its sides in either order, as the final lookup uses the canonical one.
const Table& solve_with_dependencies(const std::string& name, TableSet* set) {
  static const std::string cache = cache_dir();
  for (const std::string& n : solve_order({name})) {
    if (set->find(n)) continue;
    Material m;
    std::string error;
    material_parse(n, &m, &error);
    if (cache.empty()) {
      solve_material(m, set, &test_pool(), false);
      continue;
    }
    const std::string file = cache + "/" + n + ".solved";
    // Taken before the load, so a process that waited here finds the file the other one stored. It
    // is released at the end of each pass, before the next material's lock.
    FileLock lock(file + ".lock");
    auto t = std::make_unique<Table>();
    t->mat = m;
    t->lay = layout_of(m);
    if (load_cached(file, t.get())) {
      set->tables[n] = std::move(t);
      continue;
    }
    // solve_material puts its own table into the set; the one made above for loading is discarded.
    store_cached(file, *solve_material(m, set, &test_pool(), false));
  }
  Material m;
  std::string error;
  material_parse(name, &m, &error);
  return *set->find(m.name);
}

void write_all(const TableSet& set, const std::string& dir) {
  for (const auto& [name, t] : set.tables) {
    WriteReport report;
    std::string error;
    if (!write_table_files(*t, set, dir, DtmVariant::Smallest, &test_pool(), &report, &error))
      ADD_FAILURE() << name << ": " << error;
  }
}

// Indexed like the table: 0 for invalid indices, which callers must skip since a draw is also 0,
// and 99 for a failed probe, outside the range -2 to 2.
std::vector<int8_t> probe_every_position(const Table& t) {
  const Layout& l = t.lay;
  std::vector<int8_t> out(l.size, 0);
  constexpr uint64_t chunk = 8192;
  // The chunk count rounds up: 20000 positions make 3 chunks, the last ending at 19999. Each task
  // has its own Position and writes separate elements, so no lock is needed.
  test_pool().run((l.size + chunk - 1) / chunk, [&](uint64_t c) {
    PositionPtr pos(position_new(400, 10000));
    pos->state = pos->stateStack + 10;
    (pos->state - 1)->moveListEnd = pos->moveBuffer;
    for (uint64_t idx = c * chunk; idx < std::min(l.size, (c + 1) * chunk); idx++) {
      if (t.dtm[idx] == V_INVALID) continue;
      Squares s;
      index_decode(l, idx, &s);
      pos_set(pos.get(), fen_of_squares(l, s).c_str(), false);
      int success;
      const int v = TB_probe_wdl(pos.get(), &success);
      out[idx] = int8_t(success ? v : 99);
    }
  });
  return out;
}

namespace {

// Keeps only the pieces, their squares and the side to move; an en passant right is not carried
// over.
LoosePosition loose_of(const Position* pos) {
  LoosePosition p;
  for (int s = 0; s < 64; s++)
    if (piece_on(pos, s) != NO_PIECE) {
      p.piece[p.n] = piece_on(pos, s);
      p.sq[p.n++] = s;
    }
  p.stm = stm(pos);
  return p;
}

}  // namespace

// Result in moves, negative when the side to move is mated. Searching one ply lets en passant
// captures count, which the solved values do not cover by themselves. Returns false if a position
// after some move is not in the set.
bool dm_of_fen(const TableSet& set, const std::string& fen, int* dm) {
  PositionPtr pos = make_position(fen);
  ScoredMove* list = pos->moveBuffer;
  ScoredMove* end = generate_legal(pos.get(), list);
  uint16_t best = V_INVALID;
  for (ScoredMove* m = list; m < end; m++) {
    do_move(pos.get(), m->move, gives_check(pos.get(), m->move));
    uint16_t dtm;
    uint8_t wdl;
    const bool found = loose_values(set, loose_of(pos.get()), &dtm, &wdl);
    // Undone before the check below, so the position is restored on the failing path too.
    undo_move(pos.get(), m->move);
    if (!found) return false;
    // The value found is the opponent's. A loss in 4 plies for them becomes a win in 5 here,
    // reported as (5 + 1) / 2 = 3 moves.
    const uint16_t opt = v_through_move(dtm);
    if (best == V_INVALID || v_better(opt, best)) best = opt;
  }
  // No legal move: checkmate or stalemate, and both end up as 0.
  if (best == V_INVALID) best = checkers(pos.get()) ? v_loss(0) : V_DRAW;
  *dm = v_is_win(best) ? (v_plies(best) + 1) / 2 : v_is_loss(best) ? -v_plies(best) / 2 : 0;
  return true;
}
