#include "solver.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "tb_moves.h"

namespace {

constexpr uint64_t CHUNK = 8192;  // indices per unit of parallel work (a multiple of 64)
constexpr int DTM_MAX_PLIES = 16000;

struct Range {
  uint64_t begin, end;
};

template <class T>
T load(const T& x) {
  return std::atomic_ref<const T>(x).load(std::memory_order_relaxed);
}
template <class T>
void store(T& x, T v) {
  std::atomic_ref<T>(x).store(v, std::memory_order_relaxed);
}

void atomic_max(std::atomic<int>& a, int v) {
  int cur = a.load(std::memory_order_relaxed);
  while (v > cur && !a.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
  }
}

class Solver {
 public:
  Solver(Table* t, const TableSet& set, WorkPool* pool, bool progress, int fiftyPlies)
      : t_(*t), l_(t->lay), set_(set), pool_(*pool), progress_(progress), fiftyPlies_(fiftyPlies) {}

  void run();
  uint64_t inconsistencies();

 private:
  // The distance to mate, then the distance to zeroing for the fifty-move rule.
  enum Phase { DTM, FIFTY };

  std::vector<std::vector<Range>> groups() const;
  static std::vector<Range> chunks_of(const std::vector<Range>& ranges);
  void mark_valid();
  void solve_group(const std::vector<Range>& chunks, Phase phase);
  void init_position(uint64_t idx, Phase phase);
  uint16_t after_dtm(const GenMove& m) const { return links_.after(m, &Table::dtm, V_DRAW); }
  uint8_t after_wdl(const GenMove& m) const { return links_.after(m, &Table::wdl, WDL_DRAW); }
  template <class F>
  bool for_each_en_passant(const GenMove& m, F&& f);
  uint16_t dtm_after_double(const GenMove& m);
  uint8_t wdl_after_double(const GenMove& m);
  void level_pass(int n);
  int verify(uint64_t idx, int n);
  void schedule(int plies, uint64_t idx);
  void finish_group(const std::vector<Range>& chunks, Phase phase);
  void report(Phase phase, int ply);
  int longest_mate(const std::vector<Range>& chunks);

  Table& t_;
  const Layout& l_;
  const TableSet& set_;
  WorkPool& pool_;
  bool progress_;
  int fiftyPlies_;  // plies without a zeroing move after which a draw can be claimed

  MoveLinks links_;
  std::vector<uint16_t> fifty_;                    // [index] distance to zeroing code, during the fifty-move phase
  std::vector<uint16_t> ext_;                      // [index] what the moves out of the solved group bring
  std::unique_ptr<std::atomic<uint64_t>[]> cand_;  // [index / 64] positions to verify as losses
  std::vector<uint16_t>* val_ = nullptr;           // the values of the current phase
  int maxScheduled_ = 0;
  int group_ = 0, groups_ = 0;              // the group being solved, for progress reports
  std::vector<uint64_t> frontier_;          // positions decided at the last ply
  std::vector<std::vector<uint64_t>> due_;  // [ply] positions whose moves out of the group decide them then
  std::atomic<uint64_t> errors_{0};
};

// Recomputes every position's distance from its moves and the solved values around it.
uint64_t Solver::inconsistencies() {
  links_ = make_move_links(t_, set_);
  std::atomic<uint64_t> bad{0};
  const uint64_t chunks = (l_.size + CHUNK - 1) / CHUNK;
  pool_.run(chunks, [&](uint64_t c) {
    uint64_t local = 0;
    const uint64_t end = std::min(l_.size, (c + 1) * CHUNK);
    for (uint64_t idx = c * CHUNK; idx < end; idx++) {
      const uint16_t d = t_.dtm[idx];
      if (d == V_INVALID) continue;
      Squares s;
      index_decode(l_, idx, &s);
      uint16_t best = V_INVALID;
      for_each_move(l_, s, [&](const GenMove& m) {
        const uint16_t after = m.kind == MK_QUIET    ? t_.dtm[index_canonical(l_, m.after)]
                               : m.kind == MK_DOUBLE ? dtm_after_double(m)
                                                     : after_dtm(m);
        const uint16_t opt = v_through_move(after);
        if (best == V_INVALID || v_better(opt, best)) best = opt;
        return false;
      });
      if (best == V_INVALID) {
        const bool inCheck = attacked(l_, s, s.sq[l_.king[s.stm]], s.stm ^ 1, occupancy_of(l_, s).all);
        best = inCheck ? v_loss(0) : V_DRAW;
      }
      const uint8_t w = t_.wdl[idx];
      const bool wdlAgrees = v_is_win(d) ? w >= WDL_CURSED_WIN : v_is_loss(d) ? w <= WDL_BLESSED_LOSS : w == WDL_DRAW;
      local += best != d || !wdlAgrees;
    }
    bad.fetch_add(local);
  });
  return bad.load();
}

// Positions grouped so that no move leads from one group into a later one except to a lower
// distance than any position of the later group needs: pawn configurations by how far the pawns
// have advanced, most advanced first. Pawn moves only ever advance, so a group's pawn moves lead
// into groups already solved.
std::vector<std::vector<Range>> Solver::groups() const {
  if (!l_.pawns) return {{Range{0, l_.size}}};
  std::map<int, std::vector<Range>, std::greater<int>> byProgress;
  for (uint64_t c = 0; c < l_.numConfigs; c++) {
    int sq[MAX_TB_PIECES];
    uint64_t rest = c;
    for (int i = l_.numPawns - 1; i >= 0; i--) {
      sq[i] = int(rest % 48) + 8;
      rest /= 48;
    }
    bool ok = true;
    int progress = 0;
    for (int i = 0; i < l_.numPawns; i++) {
      for (int j = 0; j < i; j++) ok &= sq[j] != sq[i];
      if (i + 1 < l_.runEnd[i]) ok &= sq[i] < sq[i + 1];
      progress += color_of(l_.piece[i]) == WHITE ? sq[i] >> 3 : 7 - (sq[i] >> 3);
    }
    if (ok) byProgress[progress].push_back(Range{c * l_.configPositions, (c + 1) * l_.configPositions});
  }
  std::vector<std::vector<Range>> out;
  for (auto& [p, ranges] : byProgress) out.push_back(std::move(ranges));
  return out;
}

std::vector<Range> Solver::chunks_of(const std::vector<Range>& ranges) {
  std::vector<Range> chunks;
  for (const Range& r : ranges)
    for (uint64_t b = r.begin; b < r.end; b += CHUNK) chunks.push_back(Range{b, std::min(r.end, b + CHUNK)});
  return chunks;
}

void Solver::mark_valid() {
  const uint64_t chunks = (l_.size + CHUNK - 1) / CHUNK;
  pool_.run(chunks, [&](uint64_t c) {
    const uint64_t end = std::min(l_.size, (c + 1) * CHUNK);
    for (uint64_t idx = c * CHUNK; idx < end; idx++) {
      Squares s;
      index_decode(l_, idx, &s);
      const bool ok = placement_legal(l_, s) && index_canonical(l_, s) == idx;
      t_.dtm[idx] = ok ? V_UNKNOWN : V_INVALID;
    }
  });
}

// Calls f(child squares, link) for every legal en passant capture that answers a double push;
// returns whether there was one.
template <class F>
bool Solver::for_each_en_passant(const GenMove& m, F&& f) {
  const Squares& q = m.after;
  const Color them = q.stm, us = them ^ 1;
  const int passed = m.to + (us == WHITE ? -8 : 8);
  bool any = false;
  for (int j = 0; j < l_.n; j++) {
    if (l_.piece[j] != make_piece(them, PAWN) || q.sq[j] < 0) continue;
    if ((q.sq[j] >> 3) != (m.to >> 3) || std::abs((q.sq[j] & 7) - (m.to & 7)) != 1) continue;
    Squares e = q;
    e.sq[j] = passed;
    e.sq[m.slot] = -1;
    e.stm = us;
    if (attacked(l_, e, e.sq[l_.king[them]], us, occupancy_of(l_, e).all)) continue;
    any = true;
    const Link& k = links_.of(m.slot, -1, 0);
    Squares c;
    link_squares(k, e, 0, &c);
    f(k, c);
  }
  return any;
}

// The value after a double push for the opponent, who may answer it en passant. The table stores
// the position without that right; when the capture is the only legal move, the stored value
// (mate or stalemate) does not apply.
uint16_t Solver::dtm_after_double(const GenMove& m) {
  uint16_t best = V_INVALID;
  const bool ep = for_each_en_passant(m, [&](const Link& k, const Squares& c) {
    const uint16_t opt = v_through_move(k.table ? k.table->dtm[index_canonical(k.table->lay, c)] : V_DRAW);
    if (best == V_INVALID || v_better(opt, best)) best = opt;
  });
  const uint16_t stored = t_.dtm[index_canonical(l_, m.after)];
  if (!ep) return stored;
  const bool otherMoves = for_each_move(l_, m.after, [](const GenMove&) { return true; });
  return otherMoves && v_better(stored, best) ? stored : best;
}

uint8_t Solver::wdl_after_double(const GenMove& m) {
  int best = -1;
  const bool ep = for_each_en_passant(m, [&](const Link& k, const Squares& c) {
    const int w = k.table ? k.table->wdl[index_canonical(k.table->lay, c)] : WDL_DRAW;
    best = std::max(best, 4 - w);
  });
  const uint8_t stored = t_.wdl[index_canonical(l_, m.after)];
  if (!ep) return stored;
  const bool otherMoves = for_each_move(l_, m.after, [](const GenMove&) { return true; });
  return uint8_t(otherMoves ? std::max<int>(best, stored) : best);
}

// Fills the phase's value and the external summary of one position; terminal positions get
// their final value.
void Solver::init_position(uint64_t idx, Phase phase) {
  std::vector<uint16_t>& val = *val_;
  if (t_.dtm[idx] == V_INVALID) {
    val[idx] = V_INVALID;
    return;
  }
  Squares s;
  index_decode(l_, idx, &s);
  bool any = false, block = false;
  int winMin = 1 << 30, lossMax = -1;
  for_each_move(l_, s, [&](const GenMove& m) {
    any = true;
    if (m.kind == MK_QUIET) return false;
    uint16_t opt;  // the move's value for the mover
    if (phase == DTM) {
      opt = v_through_move(m.kind == MK_DOUBLE ? dtm_after_double(m) : after_dtm(m));
    } else {
      const uint8_t w = m.kind == MK_DOUBLE ? wdl_after_double(m) : after_wdl(m);
      opt = w == WDL_LOSS ? v_win(1) : w == WDL_WIN ? v_loss(1) : V_DRAW;
    }
    if (v_is_win(opt))
      winMin = std::min(winMin, v_plies(opt));
    else if (v_is_loss(opt))
      lossMax = std::max(lossMax, v_plies(opt));
    else
      block = true;
    return false;
  });
  uint16_t e = EXT_NONE;
  if (winMin < (1 << 30))
    e = uint16_t(EXT_WIN | winMin);
  else if (block)
    e = EXT_BLOCK;
  else if (lossMax >= 0)
    e = uint16_t(EXT_LOSS | lossMax);
  ext_[idx] = e;
  if (!any) {
    const Occupancy o = occupancy_of(l_, s);
    val[idx] = attacked(l_, s, s.sq[l_.king[s.stm]], s.stm ^ 1, o.all) ? v_loss(0) : V_DRAW;
  } else {
    val[idx] = V_UNKNOWN;
  }
}

// Work lists filled by the workers, each worker collecting locally and merging once per chunk.
struct SharedList {
  std::mutex lock;
  std::vector<uint64_t> items;
  void merge(std::vector<uint64_t>* local) {
    if (local->empty()) return;
    std::lock_guard<std::mutex> g(lock);
    items.insert(items.end(), local->begin(), local->end());
    local->clear();
  }
};

constexpr uint64_t LIST_CHUNK = 2048;

// One ply of the solve: wins from the losses one ply shorter and from the moves out of the group,
// loss candidates from the wins, then the candidates verified.
void Solver::level_pass(int n) {
  std::vector<uint16_t>& val = *val_;
  const uint16_t prevLoss = v_loss(n - 1), prevWin = v_win(n - 1), win = v_win(n);
  std::vector<uint64_t> sources = std::move(frontier_);
  if (size_t(n) < due_.size()) sources.insert(sources.end(), due_[n].begin(), due_[n].end()), due_[n] = {};
  SharedList resolved, cands;
  pool_.run((sources.size() + LIST_CHUNK - 1) / LIST_CHUNK, [&](uint64_t c) {
    std::vector<uint64_t> localResolved, localCands;
    auto mark = [&](uint64_t i) {
      const uint64_t bit = uint64_t(1) << (i & 63);
      if (!(cand_[i >> 6].fetch_or(bit, std::memory_order_relaxed) & bit)) localCands.push_back(i);
    };
    auto claim = [&](uint64_t i) {
      uint16_t expected = V_UNKNOWN;
      if (std::atomic_ref<uint16_t>(val[i]).compare_exchange_strong(expected, win, std::memory_order_relaxed))
        localResolved.push_back(i);
    };
    for (uint64_t k = c * LIST_CHUNK; k < std::min<uint64_t>(sources.size(), (c + 1) * LIST_CHUNK); k++) {
      const uint64_t idx = sources[k];
      const uint16_t v = load(val[idx]);
      if (v == prevLoss || v == prevWin) {
        Squares s;
        index_decode(l_, idx, &s);
        for_each_unmove(l_, s, [&](const Squares& p) {
          const uint64_t pi = index_canonical(l_, p);
          if (load(val[pi]) != V_UNKNOWN) return;
          if (v == prevLoss)
            claim(pi);
          else
            mark(pi);
        });
      } else if (v == V_UNKNOWN) {
        const uint16_t e = ext_[idx];
        if (e == (EXT_WIN | n))
          claim(idx);
        else if (e == (EXT_LOSS | n))
          mark(idx);
      }
    }
    resolved.merge(&localResolved);
    cands.merge(&localCands);
  });
  std::mutex dueLock;
  pool_.run((cands.items.size() + LIST_CHUNK - 1) / LIST_CHUNK, [&](uint64_t c) {
    std::vector<uint64_t> localResolved;
    std::vector<std::pair<int, uint64_t>> later;
    for (uint64_t k = c * LIST_CHUNK; k < std::min<uint64_t>(cands.items.size(), (c + 1) * LIST_CHUNK); k++) {
      const uint64_t idx = cands.items[k];
      cand_[idx >> 6].fetch_and(~(uint64_t(1) << (idx & 63)), std::memory_order_relaxed);
      if (load(val[idx]) != V_UNKNOWN) continue;
      const int due = verify(idx, n);
      if (due == n) localResolved.push_back(idx);
      if (due > n) later.emplace_back(due, idx);
    }
    resolved.merge(&localResolved);
    if (later.empty()) return;
    std::lock_guard<std::mutex> g(dueLock);
    for (auto [d, idx] : later) schedule(d, idx);
  });
  frontier_ = std::move(resolved.items);
}

void Solver::schedule(int plies, uint64_t idx) {
  if (due_.size() <= size_t(plies)) due_.resize(size_t(plies) + 1);
  due_[plies].push_back(idx);
  maxScheduled_ = std::max(maxScheduled_, plies);
}

// A candidate is lost in n plies when every move leads to a win for the opponent and the slowest
// of them takes n - 1 plies; lost later, it is due at that ply. Returns the ply it is lost at, or 0.
int Solver::verify(uint64_t idx, int n) {
  std::vector<uint16_t>& val = *val_;
  const uint16_t e = ext_[idx];
  if (ext_kind(e) == EXT_WIN || ext_kind(e) == EXT_BLOCK) return 0;
  int worst = ext_kind(e) == EXT_LOSS ? ext_plies(e) : 0;
  bool any = ext_kind(e) != EXT_NONE, lost = true;
  Squares s;
  index_decode(l_, idx, &s);
  for_each_move<true>(l_, s, [&](const GenMove& m) {
    const uint16_t v = load(val[index_canonical(l_, m.after)]);
    if (!v_is_win(v)) return !(lost = false);
    worst = std::max(worst, v_plies(v) + 1);
    any = true;
    return false;
  });
  if (!lost || !any) return 0;
  if (worst == n) {
    store(val[idx], v_loss(n));
  } else if (worst > n) {
    ext_[idx] = uint16_t(EXT_LOSS | worst);
  } else {
    errors_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  return worst;
}

void Solver::finish_group(const std::vector<Range>& chunks, Phase phase) {
  pool_.run(chunks.size(), [&](uint64_t c) {
    for (uint64_t idx = chunks[c].begin; idx < chunks[c].end; idx++) {
      if (phase == DTM) {
        if (t_.dtm[idx] == V_UNKNOWN) t_.dtm[idx] = V_DRAW;
        continue;
      }
      const uint16_t d = t_.dtm[idx], f = fifty_[idx];
      if (d == V_INVALID)
        t_.wdl[idx] = WDL_INVALID;
      else if (v_is_win(f))
        t_.wdl[idx] = WDL_WIN;
      else if (v_is_loss(f))
        t_.wdl[idx] = WDL_LOSS;
      else
        t_.wdl[idx] = v_is_win(d) ? WDL_CURSED_WIN : v_is_loss(d) ? WDL_BLESSED_LOSS : WDL_DRAW;
    }
  });
}

void Solver::solve_group(const std::vector<Range>& chunks, Phase phase) {
  val_ = phase == DTM ? &t_.dtm : &fifty_;
  maxScheduled_ = 0;
  frontier_.clear();
  due_.clear();
  std::mutex lock;
  pool_.run(chunks.size(), [&](uint64_t c) {
    std::vector<uint64_t> mates;
    std::vector<std::pair<int, uint64_t>> later;
    for (uint64_t idx = chunks[c].begin; idx < chunks[c].end; idx++) {
      init_position(idx, phase);
      const uint16_t v = (*val_)[idx], e = ext_[idx];
      if (v == v_loss(0)) mates.push_back(idx);
      if (v == V_UNKNOWN && (ext_kind(e) == EXT_WIN || ext_kind(e) == EXT_LOSS)) later.emplace_back(ext_plies(e), idx);
    }
    std::lock_guard<std::mutex> g(lock);
    frontier_.insert(frontier_.end(), mates.begin(), mates.end());
    for (auto [d, idx] : later) schedule(d, idx);
  });
  const int maxPlies = phase == DTM ? DTM_MAX_PLIES : fiftyPlies_;
  for (int n = 1; n <= maxPlies; n++) {
    report(phase, n);
    level_pass(n);
    if (frontier_.empty() && n >= maxScheduled_) break;
  }
  finish_group(chunks, phase);
}

int Solver::longest_mate(const std::vector<Range>& chunks) {
  std::atomic<int> longest{0};
  pool_.run(chunks.size(), [&](uint64_t c) {
    int local = 0;
    for (uint64_t idx = chunks[c].begin; idx < chunks[c].end; idx++)
      if (v_decided(t_.dtm[idx])) local = std::max(local, v_plies(t_.dtm[idx]));
    atomic_max(longest, local);
  });
  return longest.load();
}

// Progress on a terminal; logs get only the line per material.
void Solver::report(Phase phase, int ply) {
  static const bool terminal = isatty(2);
  if (!progress_ || !terminal) return;
  std::fprintf(stderr, "\r%s: group %d/%d, %s, ply %d   ", t_.mat.name.c_str(), group_ + 1, groups_,
               phase == DTM ? "distance to mate" : "distance to zeroing", ply);
  std::fflush(stderr);
}

void Solver::run() {
  links_ = make_move_links(t_, set_);
  t_.dtm.assign(l_.size, V_INVALID);
  t_.wdl.assign(l_.size, WDL_INVALID);
  fifty_.assign(l_.size, V_INVALID);
  ext_.assign(l_.size, EXT_NONE);
  cand_.reset(new std::atomic<uint64_t>[(l_.size + 63) / 64]());
  mark_valid();
  const auto gs = groups();
  groups_ = int(gs.size());
  for (size_t g = 0; g < gs.size(); g++) {
    group_ = int(g);
    const auto chunks = chunks_of(gs[g]);
    solve_group(chunks, DTM);
    // A mate within a hundred plies comes before any claim under the fifty-move rule: a group
    // whose longest mate is that short needs no distance to zeroing.
    if (longest_mate(chunks) <= fiftyPlies_) {
      pool_.run(chunks.size(), [&](uint64_t c) {
        for (uint64_t idx = chunks[c].begin; idx < chunks[c].end; idx++) fifty_[idx] = t_.dtm[idx];
      });
      finish_group(chunks, FIFTY);
    } else {
      solve_group(chunks, FIFTY);
    }
  }
  fifty_ = {};
  ext_ = {};
  cand_.reset();
  if (errors_.load())
    std::fprintf(stderr, "%s: %llu positions broke the solve's rules\n", t_.mat.name.c_str(),
                 (unsigned long long)errors_.load());
}

}  // namespace

const Table* solve_material(const Material& m, TableSet* set, WorkPool* pool, bool progress, int fiftyPlies) {
  const auto t0 = std::chrono::steady_clock::now();
  auto t = std::make_unique<Table>();
  t->mat = m;
  t->lay = layout_of(m);
  Solver(t.get(), *set, pool, progress, fiftyPlies).run();
  t->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (progress) std::fprintf(stderr, "\r%s: solved in %.2f s%40s\n", m.name.c_str(), t->seconds, "");
  Table* out = t.get();
  set->tables[m.name] = std::move(t);
  return out;
}

uint64_t table_inconsistencies(const Table& t, const TableSet& set, WorkPool* pool) {
  return Solver(const_cast<Table*>(&t), set, pool, false, FIFTY_MOVE_PLIES).inconsistencies();
}
