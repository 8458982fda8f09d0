// Whole-table consistency: every position's WDL and DTZ agree with those of its best move.
//
// Each material is walked once over all placements up to symmetry, both sides to move. A first
// pass probes every position; a second derives the DTZ of the side the DTZ file does not store
// from its children (and checks a sample of those against TB_probe_dtz, whose one-ply search it
// repeats); a third checks every position against its children: the WDL class must be the best
// child's, the DTZ within one ply of the best child's. Children reached by captures, promotions and
// double pushes (which may leave an en passant square) are probed directly.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "board/bitboard.h"
#include "board/placement_fen.h"
#include "moves/movegen.h"
#include "tablebases/tbprobe.h"
#include "tb_test_util.h"

namespace {

struct Material {
  std::string name;
  std::vector<Piece> pieces;  // white king first, then the white pieces, then black
  bool pawns = false;
};

Material parse_material(const std::string& name) {
  Material m;
  m.name = name;
  static const std::string letters = "PNBRQK";
  Color c = WHITE;
  for (char ch : name) {
    if (ch == 'v') {
      c = BLACK;
      continue;
    }
    m.pieces.push_back(make_piece(c, PieceType(letters.find(ch) + 1)));
    m.pawns |= ch == 'P';
  }
  return m;
}

// Materials of the table folder with the given piece count.
std::vector<std::string> materials_with(int count) {
  std::vector<std::string> names;
  const std::string dir = tb_dir();
  if (!dir.empty())
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* ent = readdir(d)) {
        std::string f = ent->d_name;
        if (f.size() < 6 || f.substr(f.size() - 5) != ".rtbw") continue;
        f.resize(f.size() - 5);
        if (int(f.size()) - 1 == count) names.push_back(f);
      }
      closedir(d);
    }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none");
  return names;
}

std::string fen_of_squares(const Material& m, const int* sq, Color side) {
  char letters[64] = {};
  for (size_t i = 0; i < m.pieces.size(); i++) letters[sq[i]] = PieceToChar[m.pieces[i]];
  return placement_fen(letters, side);
}

// A position whose pieces are moved directly, which is much cheaper than setting it from a FEN.
struct Placer {
  PositionPtr pos;
  int cur[7];
  int n;

  Placer(const Material& m, const int* sq) : n(int(m.pieces.size())) {
    pos = make_position(fen_of_squares(m, sq, WHITE));
    std::copy(sq, sq + n, cur);
  }
  void remove(Square s) {
    Position* p = pos.get();
    const Piece pc = p->board[s];
    const int slot = p->squareSlot[s];
    const int last = --p->pieceSlotEnd[pc];
    const Square lastSq = p->pieceSquares[last];
    p->pieceSquares[slot] = uint8_t(lastSq);
    p->squareSlot[lastSq] = uint8_t(slot);
    p->board[s] = NO_PIECE;
    p->piecesByType[0] ^= sq_bb(s);
    p->piecesByType[type_of(pc)] ^= sq_bb(s);
    p->piecesByColor[color_of(pc)] ^= sq_bb(s);
  }
  void put(Piece pc, Square s) {
    Position* p = pos.get();
    p->board[s] = uint8_t(pc);
    p->piecesByType[0] |= sq_bb(s);
    p->piecesByType[type_of(pc)] |= sq_bb(s);
    p->piecesByColor[color_of(pc)] |= sq_bb(s);
    p->squareSlot[s] = p->pieceSlotEnd[pc];
    p->pieceSquares[p->pieceSlotEnd[pc]++] = uint8_t(s);
  }
  void place(const Material& m, const int* sq) {
    for (int i = 0; i < n; i++)
      if (cur[i] != sq[i]) remove(cur[i]);
    for (int i = 0; i < n; i++)
      if (cur[i] != sq[i]) put(m.pieces[i], cur[i] = sq[i]);
  }
  // Sets the side to move; false when the other king could be taken.
  bool set_side(Color c) {
    Position* p = pos.get();
    p->sideToMove = uint8_t(c);
    if (attackers_to(p, king_square(p, c ^ 1)) & pieces_c(p, c)) return false;
    p->state->checkers = attackers_to(p, king_square(p, c)) & pieces_c(p, c ^ 1);
    pos_set_check_info(p);
    return true;
  }
};

// Canonical placements: the white king in a1-d1-d4 (pawnless) or on files a-d (with pawns), and
// equal pieces in increasing square order.
struct Canon {
  const Material& m;
  int n, kingSlots;
  int slotOf[64], squareOf[32];
  std::vector<std::pair<int, int>> sameRuns;  // [start, end) of runs of equal pieces

  explicit Canon(const Material& mat) : m(mat), n(int(mat.pieces.size())) {
    kingSlots = 0;
    for (int s = 0; s < 64; s++) {
      const bool in = m.pawns ? file_of(s) < 4 : file_of(s) < 4 && rank_of(s) <= file_of(s);
      slotOf[s] = in ? kingSlots : -1;
      if (in) squareOf[kingSlots++] = s;
    }
    for (int i = 0; i < n;) {
      int j = i;
      while (j < n && m.pieces[j] == m.pieces[i]) j++;
      if (j - i > 1) sameRuns.push_back({i, j});
      i = j;
    }
  }
  uint64_t size() const { return uint64_t(kingSlots) << (6 * (n - 1) + 1); }

  // Brings a placement to canonical form (in place) and returns its index with the side to move.
  uint64_t index(int* sq, Color side) const {
    const int k = sq[0];
    if (file_of(k) >= 4)
      for (int i = 0; i < n; i++) sq[i] ^= 7;
    if (!m.pawns) {
      if (rank_of(sq[0]) >= 4)
        for (int i = 0; i < n; i++) sq[i] ^= 56;
      if (rank_of(sq[0]) > file_of(sq[0]))
        for (int i = 0; i < n; i++) sq[i] = make_square(rank_of(sq[i]), file_of(sq[i]));
    }
    for (auto [a, b] : sameRuns) std::sort(sq + a, sq + b);
    uint64_t idx = slotOf[sq[0]];
    for (int i = 1; i < n; i++) idx = idx * 64 + sq[i];
    return idx * 2 + side;
  }
};

// What the walk records per position.
struct Entry {
  int8_t wdl = INT8_MIN;  // INT8_MIN: not a legal position
  uint8_t flags = 0;
  int16_t dtz = 0;
};
enum : uint8_t { UNSTORED = 1, CAPTURE_DECIDES = 2, IN_CHECK = 4, NO_MOVES = 8 };

struct Failures {
  std::mutex lock;
  int count = 0;
  std::vector<std::string> first;
  void add(const std::string& what) {
    std::lock_guard<std::mutex> g(lock);
    if (count++ < 10) first.push_back(what);
  }
};

int worker_count() { return std::clamp(int(std::thread::hardware_concurrency()), 1, 8); }

// Runs body(placer, squares) over every canonical placement, spread over worker threads.
void for_each_placement(const Material& m, const Canon& canon, const std::function<void(Placer&, int*)>& body) {
  const int n = canon.n;
  std::atomic<int> next{0};
  const int chunks = canon.kingSlots * 64;
  auto work = [&] {
    std::unique_ptr<Placer> placer;
    int sq[7];
    for (int chunk; (chunk = next++) < chunks;) {
      sq[0] = canon.squareOf[chunk / 64];
      sq[1] = chunk % 64;
      const int rest = n - 2;
      for (int64_t code = 0; code < (int64_t(1) << (6 * rest)); code++) {
        for (int i = 0; i < rest; i++) sq[2 + i] = int((code >> (6 * (rest - 1 - i))) & 63);
        // Distinct squares, pawns off the back ranks, equal pieces in order, kings apart.
        bool ok = true;
        for (int i = 0; i < n && ok; i++) {
          if (type_of(m.pieces[i]) == PAWN && (rank_of(sq[i]) == 0 || rank_of(sq[i]) == 7)) ok = false;
          for (int j = 0; j < i && ok; j++)
            if (sq[i] == sq[j] || (m.pieces[i] == m.pieces[j] && sq[j] > sq[i])) ok = false;
        }
        if (!ok) continue;
        int kb = 0;
        while (m.pieces[kb] != B_KING) kb++;
        if (distance(sq[0], sq[kb]) < 2) continue;
        if (!placer) placer = std::make_unique<Placer>(m, sq);
        placer->place(m, sq);
        body(*placer, sq);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < worker_count(); i++) threads.emplace_back(work);
  for (auto& t : threads) t.join();
}

// The squares after a move of the piece on `from` (no capture), in material order.
void squares_after(const int* sq, int n, Move mv, int* out) {
  for (int i = 0; i < n; i++) out[i] = sq[i] == from_sq(mv) ? to_sq(mv) : sq[i];
}

bool single_push(const Position* pos, Move mv) {
  return type_of(moved_piece(pos, mv)) == PAWN && type_of_move(mv) == NORMAL && !is_capture(pos, mv) &&
         (to_sq(mv) - from_sq(mv) == 8 || from_sq(mv) - to_sq(mv) == 8);
}

// A child's WDL from the mover's view, probed through do_move.
int probe_child_wdl(Position* pos, Move mv, int* success) {
  do_move(pos, mv, gives_check(pos, mv));
  const int w = -TB_probe_wdl(pos, success);
  undo_move(pos, mv);
  return w;
}

// Expected WDL and DTZ of a position from its children. A move that does not zero the counter
// carries it on: a child won or lost within exactly the fifty moves leaves the parent one ply past
// them, a cursed win or blessed loss. Rounded DTZ values make that boundary uncertain by one ply,
// so each child gives a lowest and a highest class, and the parent's must lie between the best of
// each.
struct ChildSummary {
  int bestLow = -3, bestHigh = -3;  // best class over the children
  int dtzWin = INT_MAX;             // smallest distance to zeroing through a move that may keep a won class
  int dtzLoss = 0;                  // largest distance through a move that may keep a lost class
};

// dtzKnown false: the child's DTZ was not probed, so the boundary is left open.
void add_child(ChildSummary* s, int cls, bool zeroing, bool mates, int childDtz, int parentWdl, bool dtzKnown = true) {
  int lo = cls, hi = cls;
  if (!dtzKnown && !zeroing && !mates && (cls == 2 || cls == -2)) (cls > 0 ? lo : hi) = cls / 2;
  if (dtzKnown && !zeroing && !mates && (cls == 2 || cls == -2)) {
    const int past = std::abs(childDtz) + 1;  // plies from the parent, at most one more than exact
    const int demoted = cls / 2;
    if (past > 101) lo = hi = demoted;
    if (past == 101) (cls > 0 ? lo : hi) = demoted;
  }
  s->bestLow = std::max(s->bestLow, lo);
  s->bestHigh = std::max(s->bestHigh, hi);
  if (parentWdl == 0 || parentWdl < lo || parentWdl > hi) return;
  const int dist = mates ? 1 : zeroing ? (cls == 2 || cls == -2 ? 1 : 101) : std::abs(childDtz) + 1;
  if (parentWdl > 0)
    s->dtzWin = std::min(s->dtzWin, dist);
  else
    s->dtzLoss = std::max(s->dtzLoss, dist);
}

// Whether a WDL value matches the children (no children: mate or stalemate).
bool wdl_matches(int wdl, const ChildSummary& sum, bool noMoves, bool inCheck) {
  if (noMoves) return wdl == (inCheck ? -2 : 0);
  return wdl >= sum.bestLow && wdl <= sum.bestHigh;
}

void walk_material(const std::string& name) {
  const Material m = parse_material(name);
  const Canon canon(m);
  std::vector<Entry> table(canon.size());
  Failures fail;

  auto describe = [&](Placer& p, const std::string& what) { return name + " " + fen_of(p.pos.get()) + ": " + what; };

  // Pass 1: probe every position.
  for_each_placement(m, canon, [&](Placer& p, int* sq) {
    Position* pos = p.pos.get();
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    for (Color side : {WHITE, BLACK}) {
      if (!p.set_side(side)) continue;
      int tmp[7];
      std::copy(sq, sq + canon.n, tmp);
      Entry& e = table[canon.index(tmp, side)];
      int s = 1;
      const int w = TB_probe_wdl(pos, &s);
      if (s == 0) {
        fail.add(describe(p, "WDL probe failed"));
        continue;
      }
      e.wdl = int8_t(w);
      e.flags = (s == 2 ? CAPTURE_DECIDES : 0) | (checkers(pos) ? IN_CHECK : 0) |
                (generate_legal(pos, list) == list ? NO_MOVES : 0);
      if (w == 0) continue;
      int s2 = 1;
      probe_dtz_table(pos, w, &s2);
      if (s2 == -1 && s != 2) {
        e.flags |= UNSTORED;
        continue;
      }
      int s3 = 1;
      e.dtz = int16_t(TB_probe_dtz(pos, &s3));
      if (s3 == 0) fail.add(describe(p, "DTZ probe failed"));
    }
  });

  auto child_entry = [&](const int* sq, Move mv, Color side) -> const Entry& {
    int child[7];
    squares_after(sq, canon.n, mv, child);
    return table[canon.index(child, side)];
  };

  // Pass 2: the DTZ of the side the file does not store, from its children as TB_probe_dtz finds
  // it; every 61st is compared with TB_probe_dtz itself.
  std::atomic<uint64_t> sampled{0}, unstored{0};
  for_each_placement(m, canon, [&](Placer& p, int* sq) {
    Position* pos = p.pos.get();
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    for (Color side : {WHITE, BLACK}) {
      int tmp[7];
      std::copy(sq, sq + canon.n, tmp);
      const uint64_t idx = canon.index(tmp, side);
      Entry& e = table[idx];
      if (e.wdl == INT8_MIN || !(e.flags & UNSTORED)) continue;
      p.set_side(side);
      unstored++;
      const int w = e.wdl;
      ScoredMove* end = generate_legal(pos, list);
      pos->state->moveListEnd = end;
      for (ScoredMove* it = list; it < end; it++) __builtin_prefetch(&child_entry(sq, it->move, Color(side ^ 1)));
      int best = w > 0 ? INT_MAX : WdlToDtz[w + 2];
      bool decided = false;
      for (ScoredMove* it = list; it < end && w > 0 && !decided; it++) {
        const Move mv = it->move;
        if (type_of(moved_piece(pos, mv)) != PAWN || is_capture(pos, mv)) continue;
        int s = 1;
        const int cls = single_push(pos, mv) ? -child_entry(sq, mv, Color(side ^ 1)).wdl : probe_child_wdl(pos, mv, &s);
        if (cls == w) {
          decided = true;
          best = WdlToDtz[w + 2];
        }
      }
      for (ScoredMove* it = list; it < end && !decided; it++) {
        const Move mv = it->move;
        if (type_of(moved_piece(pos, mv)) == PAWN || is_capture(pos, mv)) continue;
        const Entry& c = child_entry(sq, mv, Color(side ^ 1));
        if (c.flags & UNSTORED) fail.add(describe(p, "a child of an unstored position is unstored too"));
        const int v = -c.dtz;
        if (v == 1 && (c.flags & IN_CHECK) && (c.flags & NO_MOVES))
          best = 1;
        else if (w > 0 && v > 0 && v + 1 < best)
          best = v + 1;
        else if (w < 0 && v - 1 < best)
          best = v - 1;
      }
      if (best == INT_MAX) {
        fail.add(describe(p, "a win without a winning move"));
        continue;
      }
      e.dtz = int16_t(best);
      if (idx % 61 == 0) {  // a prime, so the sample spreads over all squares
        sampled++;
        int s = 1;
        const int d = TB_probe_dtz(pos, &s);
        if (s == 0 || d != best)
          fail.add(describe(p, "TB_probe_dtz " + std::to_string(d) + " (" + std::to_string(s) +
                                   "), from the children " + std::to_string(best)));
      }
    }
  });

  // Pass 3: every position against its children.
  std::atomic<uint64_t> checked{0};
  for_each_placement(m, canon, [&](Placer& p, int* sq) {
    Position* pos = p.pos.get();
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    for (Color side : {WHITE, BLACK}) {
      int tmp[7];
      std::copy(sq, sq + canon.n, tmp);
      const Entry& e = table[canon.index(tmp, side)];
      if (e.wdl == INT8_MIN) continue;
      p.set_side(side);
      checked++;
      ScoredMove* end = generate_legal(pos, list);
      pos->state->moveListEnd = end;
      // The children's entries are scattered over the array: fetch them all before reading any.
      uint64_t childIdx[MAX_MOVES];
      for (ScoredMove* it = list; it < end; it++) {
        int child[7];
        squares_after(sq, canon.n, it->move, child);
        childIdx[it - list] = canon.index(child, Color(side ^ 1));
        __builtin_prefetch(&table[childIdx[it - list]]);
      }
      ChildSummary sum;
      bool failed = false;
      for (ScoredMove* it = list; it < end; it++) {
        const Move mv = it->move;
        const bool zeroing = is_capture(pos, mv) || type_of(moved_piece(pos, mv)) == PAWN;
        if (!zeroing || single_push(pos, mv)) {
          const Entry& c = table[childIdx[it - list]];
          const bool mates = (c.flags & IN_CHECK) && (c.flags & NO_MOVES);
          add_child(&sum, -c.wdl, zeroing, mates, c.dtz, e.wdl);
        } else {
          int s = 1;
          const int cls = probe_child_wdl(pos, mv, &s);
          if (s == 0) failed = true;
          add_child(&sum, cls, true, false, 0, e.wdl);
        }
      }
      if (failed) {
        fail.add(describe(p, "a child's WDL probe failed"));
        continue;
      }
      if (!wdl_matches(e.wdl, sum, list == end, checkers(pos))) {
        fail.add(describe(p, "WDL " + std::to_string(e.wdl) + ", best child " + std::to_string(sum.bestLow) + ".." +
                                 std::to_string(sum.bestHigh)));
        continue;
      }
      if (e.wdl == 0) {
        if (e.dtz != 0) fail.add(describe(p, "a draw with DTZ " + std::to_string(e.dtz)));
        continue;
      }
      // Mated: no moves, DTZ -1. Otherwise within the one ply that values stored in moves may add.
      const int best = list == end ? 1 : e.wdl > 0 ? sum.dtzWin : sum.dtzLoss;
      const int got = e.wdl > 0 ? e.dtz : -e.dtz;
      if (got <= 0 || std::abs(got - best) > 1)
        fail.add(describe(p, "DTZ " + std::to_string(e.dtz) + ", best child gives " + std::to_string(best)));
    }
  });

  for (const std::string& f : fail.first) ADD_FAILURE() << f;
  EXPECT_EQ(fail.count, 0);
  EXPECT_GT(checked.load(), 1000u);
  if (unstored.load() > 100) {
    EXPECT_GT(sampled.load(), 0u);
  }
  std::printf("%s: %llu positions, %llu unstored DTZ values compared with TB_probe_dtz\n", name.c_str(),
              (unsigned long long)checked.load(), (unsigned long long)sampled.load());
}

// Random positions of a larger material, each checked against its children probed directly. The
// DTZ check needs the children's DTZ, which costs a one-ply search for each child when the
// position is on the stored side, so that side is checked on a smaller share of the samples.
void sample_material(const std::string& name, uint64_t wanted) {
  const Material m = parse_material(name);
  const int n = int(m.pieces.size());
  Failures fail;
  std::atomic<uint64_t> checked{0}, dtzChecked{0}, storedChecked{0}, skipped{0};
  const uint64_t storedWanted = wanted / 50;

  auto work = [&](int seed) {
    std::mt19937_64 rng(0x5eed + seed);
    std::unique_ptr<Placer> placer;
    int sq[7];
    while (checked < wanted) {
      // A random legal placement.
      uint64_t used = 0;
      bool ok = true;
      for (int i = 0; i < n && ok; i++) {
        sq[i] = int(rng() % 64);
        if (used & sq_bb(sq[i])) ok = false;
        if (type_of(m.pieces[i]) == PAWN && (rank_of(sq[i]) == 0 || rank_of(sq[i]) == 7)) ok = false;
        used |= sq_bb(sq[i]);
      }
      if (!ok) continue;
      if (!placer) placer = std::make_unique<Placer>(m, sq);
      placer->place(m, sq);
      Position* pos = placer->pos.get();
      if (!placer->set_side(Color(rng() & 1))) continue;
      if (attackers_to(pos, king_square(pos, WHITE)) & pieces_c(pos, BLACK) & pieces_p(pos, KING)) continue;
      if (distance(king_square(pos, WHITE), king_square(pos, BLACK)) < 2) continue;

      int s = 1;
      const int w = TB_probe_wdl(pos, &s);
      if (s == 0) {
        skipped++;
        continue;
      }
      int sd = 1;
      const int d = TB_probe_dtz(pos, &sd);
      int st = 1;
      if (w != 0) probe_dtz_table(pos, w, &st);
      const bool stored = st != -1;
      const bool wantDtz = w != 0 && sd != 0 && (!stored || storedChecked < storedWanted);

      ScoredMove* list = (pos->state - 1)->moveListEnd;
      ScoredMove* end = generate_legal(pos, list);
      pos->state->moveListEnd = end;
      ChildSummary sum;
      bool failed = false, dtzFailed = false;
      for (ScoredMove* it = list; it < end && !failed; it++) {
        const Move mv = it->move;
        const bool zeroing = is_capture(pos, mv) || type_of(moved_piece(pos, mv)) == PAWN;
        do_move(pos, mv, gives_check(pos, mv));
        int cs = 1;
        const int cw = TB_probe_wdl(pos, &cs);
        // The child's DTZ: for the DTZ check, and for the fifty-move boundary of a cursed parent.
        int cd = 0, cds = 1;
        const bool needDtz = !zeroing && ((wantDtz && -cw == w) || ((w == 1 || w == -1) && (cw == 2 || cw == -2)));
        if (needDtz) cd = TB_probe_dtz(pos, &cds);
        ScoredMove* childList = (pos->state - 1)->moveListEnd;
        const bool mates = checkers(pos) && generate_legal(pos, childList) == childList;
        undo_move(pos, mv);
        if (cs == 0) failed = true;
        if (cds == 0) dtzFailed = true;
        add_child(&sum, -cw, zeroing, mates, cd, w, needDtz && cds != 0);
      }
      if (failed) {
        skipped++;
        continue;
      }
      checked++;
      if (!wdl_matches(w, sum, list == end, checkers(pos)))
        fail.add(name + " " + fen_of(pos) + ": WDL " + std::to_string(w) + ", best child " +
                 std::to_string(sum.bestLow) + ".." + std::to_string(sum.bestHigh));
      if (!wantDtz || dtzFailed) continue;
      dtzChecked++;
      if (stored) storedChecked++;
      const int best = list == end ? 1 : w > 0 ? sum.dtzWin : sum.dtzLoss;
      const int got = w > 0 ? d : -d;
      if (got <= 0 || std::abs(got - best) > 1)
        fail.add(name + " " + fen_of(pos) + ": DTZ " + std::to_string(d) + ", best child gives " +
                 std::to_string(best));
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < worker_count(); i++) threads.emplace_back(work, i);
  for (auto& t : threads) t.join();

  for (const std::string& f : fail.first) ADD_FAILURE() << f;
  EXPECT_EQ(fail.count, 0);
  EXPECT_GE(checked.load(), wanted);
  EXPECT_GT(dtzChecked.load(), wanted / 50);
  std::printf(
      "%s: %llu positions checked (%llu with DTZ, %llu of them on the stored side), %llu skipped for a "
      "missing table\n",
      name.c_str(), (unsigned long long)checked.load(), (unsigned long long)dtzChecked.load(),
      (unsigned long long)storedChecked.load(), (unsigned long long)skipped.load());
}

class TBWalk : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "none" || tb_dir().empty()) GTEST_SKIP() << "tablebase files not found; skipping";
    tb_init_quiet(tb_dir());
  }
  void TearDown() override { tb_init_quiet(""); }
};

TEST_P(TBWalk, EveryPositionAgreesWithItsBestMove) { walk_material(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ThreePieces, TBWalk, ::testing::ValuesIn(materials_with(3)));
INSTANTIATE_TEST_SUITE_P(FourPieces, TBWalk, ::testing::ValuesIn(every_stride_th(materials_with(4))));

class TBSample : public TBWalk {};

TEST_P(TBSample, RandomPositionsAgreeWithTheirBestMove) { sample_material(GetParam(), 100000); }

INSTANTIATE_TEST_SUITE_P(FivePieces, TBSample, ::testing::ValuesIn(materials_with(5)));

}  // namespace
