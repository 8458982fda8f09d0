// The search driver: root moves, the iterative deepening with aspiration windows and
// MultiPV on every thread, the `info` lines, the best-thread vote and `bestmove`.
#include "search/driver.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/notation.h"
#include "board/relaxed.h"
#include "book/polybook.h"
#include "eval/evaluate.h"
#include "moves/movegen.h"
#include "search/breadcrumbs.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/options_table.h"
#include "search/params.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "search/win_rate.h"
#include "tablebases/tbprobe.h"

MainThreadRecord mainThread = {1.0, VALUE_INFINITE, {0, 0, 0, 0}};
int base_ct;

namespace {

// The search fields of a PlyState, picker stage and recapture square included.
constexpr size_t SEARCH_FIELDS_BEGIN = offsetof(PlyState, pv);
constexpr size_t SEARCH_FIELDS_END = offsetof(PlyState, recaptureSquare) + 1;

bool key_greater(const RootMove& a, const RootMove& b) {
  if (a.tablebaseRank != b.tablebaseRank) return a.tablebaseRank > b.tablebaseRank;
  if (a.score != b.score) return a.score > b.score;
  return a.previousScore > b.previousScore;
}

bool root_moves_contain(const RootMoves* rms, Move m) {
  for (int i = 0; i < rms->size; i++)
    if (rms->move[i].pv[0] == m) return true;
  return false;
}

// The contempt as a packed score from the root side's point of view.
Score contempt_score(const Position* pos, int ct) {
  return stm(pos) == WHITE ? make_score(ct, ct / 2) : make_score(-ct, -(ct / 2));
}

// Tablebase limits for this search and the ranking of the root moves by the tables.
void rank_root_moves_by_tablebases(Position* pos, RootMoves* rms) {
  TB_UseRule50 = option_value(OPTION_UMBRAL_50_MOVE_RULE) != 0;
  TB_RootInTB = false;
  TB_ProbeDepth = option_value(OPTION_UMBRAL_PROBE_DEPTH);
  TB_Cardinality = option_value(OPTION_UMBRAL_PROBE_LIMIT);
  if (TB_Cardinality > TB_MaxCardinality) {
    TB_Cardinality = TB_MaxCardinality;
    TB_ProbeDepth = 0;
  }
  TB_CardinalityDTM = option_value(OPTION_UMBRAL_USE_DTM) ? std::min(TB_Cardinality, TB_MaxCardinalityDTM) : 0;

  const int pieceCount = popcount(pieces(pos));
  if (pieceCount <= TB_Cardinality && !pos->state->castlingRights) {
    TB_RootInTB = TB_root_probe_dtz(pos, rms);
    const bool dtzFailed = !TB_RootInTB;
    if (!TB_RootInTB) TB_RootInTB = TB_root_probe_wdl(pos, rms);
    if (TB_RootInTB) {
      const bool dtmDone = pieceCount <= TB_CardinalityDTM && TB_root_probe_dtm(pos, rms);
      stable_sort(rms->move, rms->size);
      // Probing in the tree only helps a WDL-ranked root that is winning.
      if (dtmDone || !(dtzFailed && rms->size && rms->move[0].tablebaseRank > 0)) TB_Cardinality = 0;
      return;
    }
  }
  for (int i = 0; i < rms->size; i++) rms->move[i].tablebaseRank = 0;
}

// Gives a search thread its own copy of the root: board, root moves and the recent states.
void prepare_thread(Position* th, const Position* root, const RootMoves* mainMoves) {
  th->selDepth = 0;
  th->nullMoveMinPly = 0;
  th->rootDepth = 0;
  th->nodes = 0;
  th->tbHits = 0;

  RootMoves* rms = th->rootMoves;
  rms->size = mainMoves->size;
  for (int i = 0; i < mainMoves->size; i++) {
    RootMove* rm = &rms->move[i];
    rm->pvSize = 1;
    rm->pv[0] = mainMoves->move[i].pv[0];
    rm->score = rm->previousScore = -VALUE_INFINITE;
    rm->selDepth = 0;
    rm->tablebaseRank = mainMoves->move[i].tablebaseRank;
    rm->tablebaseScore = mainMoves->move[i].tablebaseScore;
  }

  if (th != root)
    std::memcpy(static_cast<PositionBoard*>(th), static_cast<const PositionBoard*>(root), sizeof(PositionBoard));

  // The heads of the states of the repetition window, so that draws by repetition of the
  // game history are seen; bounded by what the source holds and what the thread can hold.
  const PlyState* rootState = root->state;
  int n = std::max(7, int(rootState->repetitionWindow));
  n = std::min(n, int(rootState - root->stateStack));
  n = std::min(n, int(th->stateStackSize) - (MAX_PLY + 8));
  // The search reads seven states below the root, so the root never sits lower than index 7.
  // Ascending copies never overwrite an unread source, even within one stack.
  const int base = std::max(n, 7) - n;
  for (int i = 0; i <= n; i++) std::memmove(&th->stateStack[base + i], rootState - n + i, PLY_STATE_HEAD);
  th->state = &th->stateStack[base + n];
  (th->state - 1)->moveListEnd = th->moveBuffer;
  pos_set_check_info(th);
}

// The aspiration-window loop of one MultiPV line at one depth; returns the last search value.
Value search_line(Position* pos, PlyState* ss, int rootDepth, int searchAgainCounter, int multiPV, bool isMain,
                  Value* alpha, Value* beta, Value* delta) {
  RootMove* rms = pos->rootMoves->move;
  const int pvIndex = pos->pvIndex;
  Value bestValue = -VALUE_INFINITE;

  if (rootDepth >= ASPIRATION_MIN_DEPTH) {
    const Value prev = rms[pvIndex].previousScore;
    *delta = ASPIRATION_DELTA;
    *alpha = std::max(prev - ASPIRATION_DELTA, -VALUE_INFINITE);
    *beta = std::min(prev + ASPIRATION_DELTA, VALUE_INFINITE);
    // Dynamic contempt: more when ahead, less when behind.
    const int dct = base_ct + (DYNAMIC_CONTEMPT_SCALE - base_ct / 2) * prev / (std::abs(prev) + DYNAMIC_CONTEMPT_SOFT);
    pos->contemptScore = contempt_score(pos, dct);
  }

  int failedHighCnt = 0;
  while (true) {
    const Depth adjustedDepth = std::max(1, rootDepth - failedHighCnt - searchAgainCounter);
    bestValue = search_PV(pos, ss, *alpha, *beta, adjustedDepth);
    stable_sort(rms + pvIndex, pos->pvGroupEnd - pvIndex);
    if (Threads.stopRequested.load()) break;

    if (isMain && multiPV == 1 && (bestValue <= *alpha || bestValue >= *beta) &&
        time_elapsed() > CURRMOVE_INFO_DELAY_MS)
      uci_print_pv(pos, rootDepth, *alpha, *beta);

    if (bestValue <= *alpha) {
      *beta = (*alpha + *beta) / 2;
      *alpha = std::max(bestValue - *delta, -VALUE_INFINITE);
      failedHighCnt = 0;
      if (isMain) Threads.stopAfterPonderhit = false;
    } else if (bestValue >= *beta) {
      *beta = std::min(bestValue + *delta, VALUE_INFINITE);
      failedHighCnt++;
    } else
      break;
    *delta += *delta / 4 + ASPIRATION_DELTA_STEP;
  }
  return bestValue;
}

// The best thread: a vote weighted by score and completed depth, proven mates first.
Position* vote_best_thread() {
  Position* best = Threads.pos[0];
  const int n = Threads.numThreads;
  Value minScore = VALUE_INFINITE;
  for (int i = 0; i < n; i++) minScore = std::min(minScore, Threads.pos[i]->rootMoves->move[0].score);

  // votes[k] belongs to the move moves[k].
  constexpr int MAX_VOTERS = 512;
  Move moves[MAX_VOTERS];     // [distinct move]
  int64_t votes[MAX_VOTERS];  // [distinct move]
  int distinct = 0;
  auto slot = [&](Move m) {
    for (int k = 0; k < distinct; k++)
      if (moves[k] == m) return k;
    moves[distinct] = m;
    votes[distinct] = 0;
    return distinct++;
  };
  for (int i = 0; i < n; i++) {
    const Position* th = Threads.pos[i];
    const RootMove& rm = th->rootMoves->move[0];
    votes[slot(rm.pv[0])] += int64_t(rm.score - minScore + VOTE_SCORE_OFFSET) * th->completedDepth;
  }

  for (int i = 1; i < n; i++) {
    Position* th = Threads.pos[i];
    const Value bestScore = best->rootMoves->move[0].score;
    const Value thScore = th->rootMoves->move[0].score;
    if (std::abs(bestScore) >= VALUE_TB_WIN_IN_MAX_PLY) {
      if (thScore > bestScore) best = th;
    } else if (thScore >= VALUE_TB_WIN_IN_MAX_PLY ||
               (thScore > VALUE_TB_LOSS_IN_MAX_PLY &&
                votes[slot(th->rootMoves->move[0].pv[0])] > votes[slot(best->rootMoves->move[0].pv[0])]))
      best = th;
  }
  return best;
}

// With UCI_ShowWDL: the chances of the side to move, per mille, after the score.
void print_wdl(const Position* pos, Value v) {
  if (!option_value(OPTION_SHOW_WDL)) return;
  const WinDrawLoss wdl = win_rate(v, win_rate_material(pos));
  std::printf(" wdl %d %d %d", wdl.win, wdl.draw, wdl.loss);
}

// A ponder move for a one-move PV from the table entry of the position after the best move.
void extend_pv_from_tt(Position* pos, RootMove* rm) {
  // Looking ahead for the reply is not search: the node count (and a nodestime bank) stays.
  const uint64_t nodes = pos->nodes;
  const Move m = rm->pv[0];
  do_move(pos, m, gives_check(pos, m));
  bool found;
  const TTEntry* tte = tt_probe(pos->state->key, &found);
  if (found) {
    const Move reply = tt_move(tte);
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos, list);
    for (ScoredMove* p = list; p < end; p++)
      if (p->move == reply) {
        rm->pv[rm->pvSize++] = reply;
        break;
      }
  }
  undo_move(pos, m);
  relaxed_store(pos->nodes, nodes);
}

void print_bestmove(Position* pos, Position* best) {
  RootMove* rm = &best->rootMoves->move[0];
  char buf[8];
  flockfile(stdout);
  std::printf("bestmove %s", uci_move(buf, rm->pv[0], pos->isChess960));
  if (rm->pvSize < 2 && rm->pv[0] != MOVE_NONE) extend_pv_from_tt(pos, rm);
  if (rm->pvSize >= 2) std::printf(" ponder %s", uci_move(buf, rm->pv[1], pos->isChess960));
  std::printf("\n");
  std::fflush(stdout);
  funlockfile(stdout);
}

void announce_evaluation() {
  if (useNNUE == 2)
    std::printf("info string Classical evaluation enabled.\n");
  else if (useNNUE == 1)
    std::printf("info string Pure NNUE evaluation using %s enabled.\n",
                printable_text(option_string_value(OPTION_EVAL_FILE)).c_str());
  else
    std::printf("info string Hybrid NNUE evaluation using %s enabled.\n",
                printable_text(option_string_value(OPTION_EVAL_FILE)).c_str());
  std::fflush(stdout);
}

void set_contempt(const Position* pos) {
  base_ct = option_value(OPTION_CONTEMPT) * CONTEMPT_OPTION_SCALE / 100;
  if (Limits.infinite || option_value(OPTION_ANALYSE_MODE)) {
    const char* ac = option_string_value(OPTION_ANALYSIS_CONTEMPT);
    if (!std::strcmp(ac, "off"))
      base_ct = 0;
    else if ((!std::strcmp(ac, "white") && stm(pos) == BLACK) || (!std::strcmp(ac, "black") && stm(pos) == WHITE))
      base_ct = -base_ct;
  }
}

// UCI forbids `bestmove` before `stop` or `ponderhit` in infinite and ponder searches.
void wait_for_stop_or_ponderhit(Position* mainPos) {
  Threads.poolLock.lock();
  if (!Threads.stopRequested.load() && (Threads.pondering.load() || Limits.infinite)) {
    Threads.awaitingStop = true;
    Threads.poolLock.unlock();
    std::unique_lock<std::mutex> lk(mainPos->mutex);
    mainPos->condition.wait(lk, [] { return Threads.stopRequested.load(); });
  } else
    Threads.poolLock.unlock();
  Threads.stopRequested.exchange(true);
}

}  // namespace

void update_root_move(Position* pos, PlyState* ss, Move move, Value value, Value alpha, int moveCount) {
  RootMoves* rms = pos->rootMoves;
  RootMove* rm = nullptr;
  for (int i = 0; i < rms->size; i++)
    if (rms->move[i].pv[0] == move) {
      rm = &rms->move[i];
      break;
    }
  if (!rm) return;

  if (moveCount == 1 || value > alpha) {
    rm->score = value;
    rm->selDepth = pos->selDepth;
    rm->pvSize = 1;
    if (const Move* child = (ss + 1)->pv)
      while (*child && rm->pvSize < MAX_PLY) rm->pv[rm->pvSize++] = *child++;
    if (moveCount > 1) relaxed_store(pos->bestMoveChanges, relaxed_load(pos->bestMoveChanges) + 1);
  } else
    rm->score = -VALUE_INFINITE;
}

void stable_sort(RootMove* records, int count) {
  for (int i = 1; i < count; i++) {
    if (!key_greater(records[i], records[i - 1])) continue;
    RootMove tmp = records[i];
    int j = i;
    for (; j > 0 && key_greater(tmp, records[j - 1]); j--) records[j] = records[j - 1];
    records[j] = tmp;
  }
}

void driver_clear_state() {
  Time.availableNodes = 0;
  mainThread.previousScore = VALUE_INFINITE;
  mainThread.previousTimeReduction = 1.0;
}

void start_thinking(Position* pos, bool ponder) {
  // A search still running (the interface sent no stop) is ended as `stop` would end it: it
  // answers with its bestmove, and the command loop is never blocked behind a search that
  // only a later command could end.
  if (Threads.searching) {
    threads_release_stop_wait(true);
    thread_wait_until_sleeping(Threads.pos[0]);
  }

  Threads.stopAfterPonderhit = false;
  Threads.stopRequested.exchange(false);
  Threads.deepenAllowed.exchange(true);
  Threads.pondering.exchange(ponder);

  for (auto& b : breadcrumbs) b.store(0, std::memory_order_relaxed);

  // The root moves, restricted to `searchmoves` when given.
  Position* mainPos = Threads.pos[0];
  RootMoves* rms = mainPos->rootMoves;
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  rms->size = 0;
  for (ScoredMove* p = list; p < end; p++) {
    if (Limits.searchMoveCount) {
      bool wanted = false;
      for (int i = 0; i < Limits.searchMoveCount; i++) wanted |= Limits.searchMoves[i] == p->move;
      if (!wanted) continue;
    }
    RootMove* rm = &rms->move[rms->size++];
    rm->pvSize = 1;
    rm->pv[0] = p->move;
    rm->tablebaseRank = 0;
    rm->tablebaseScore = VALUE_ZERO;
  }

  rank_root_moves_by_tablebases(pos, rms);

  for (int i = 0; i < Threads.numThreads; i++) prepare_thread(Threads.pos[i], pos, rms);

  if (TB_RootInTB) relaxed_store(mainPos->tbHits, uint64_t(rms->size));

  Threads.searching = true;
  thread_wake_up(mainPos, THREAD_SEARCH);
}

void mainthread_search() {
  Position* pos = Threads.pos[0];
  RootMoves* rms = pos->rootMoves;
  const Color us = stm(pos);

  time_init(us, pos->gamePlies);
  tt_new_search();
  announce_evaluation();
  set_contempt(pos);

  bool playedBookMove = false;
  if (rms->size) {
    Move bookMove = MOVE_NONE;
    if (!Limits.infinite && !Limits.mateLimit) {
      bookMove = pb_book_move(pos);
    }
    if (bookMove && root_moves_contain(rms, bookMove)) {
      for (int i = 0; i < rms->size; i++)
        if (rms->move[i].pv[0] == bookMove) {
          std::swap(rms->move[0], rms->move[i]);
          break;
        }
      playedBookMove = true;
    } else {
      for (int i = 0; i < Threads.numThreads; i++) relaxed_store(Threads.pos[i]->bestMoveChanges, uint64_t(0));
      for (int i = 1; i < Threads.numThreads; i++) thread_wake_up(Threads.pos[i], THREAD_SEARCH);
      thread_search(pos);
    }
  }

  wait_for_stop_or_ponderhit(pos);

  if (!rms->size) {
    // Mated or stalemated at the root: still answer.
    rms->size = 1;
    rms->move[0].pvSize = 1;
    rms->move[0].pv[0] = MOVE_NONE;
    rms->move[0].score = -VALUE_INFINITE;
    std::printf("info depth 0 score %s 0", checkers(pos) ? "mate" : "cp");
    // The game is over: lost when mated, drawn when stalemated.
    if (option_value(OPTION_SHOW_WDL)) std::printf(checkers(pos) ? " wdl 0 0 1000" : " wdl 0 1000 0");
    std::printf("\n");
    std::fflush(stdout);
  } else if (!playedBookMove)
    for (int i = 1; i < Threads.numThreads; i++) thread_wait_until_sleeping(Threads.pos[i]);

  // nodestime: the bank gains the increment and pays for the nodes searched.
  if (Time.nodesPerMs) Time.availableNodes += Time.increment[us] - int64_t(threads_nodes_searched());

  Position* best = pos;
  if (option_value(OPTION_MULTIPV) == 1 && !playedBookMove && !Limits.depthLimit && rms->move[0].pv[0] != MOVE_NONE)
    best = vote_best_thread();
  mainThread.previousScore = best->rootMoves->move[0].score;
  // Clients keep the last line before bestmove: it must be the move played, exact. It already is
  // when the main thread's last iteration completed and printed one line.
  const bool lastLineIsFinal =
      best == pos && pos->completedDepth == pos->rootDepth && option_value(OPTION_MULTIPV) == 1;
  if (!playedBookMove && rms->move[0].pv[0] != MOVE_NONE) {
    const int depth = settle_played_move(best);
    if (!lastLineIsFinal) uci_print_final_pv(best, depth);
  }

  print_bestmove(pos, best);
}

void search_stack_init(Position* pos, Move* rootPv) {
  PlyState* ss = pos->state;
  for (int i = -7; i <= 2; i++) {
    std::memset(reinterpret_cast<char*>(ss + i) + SEARCH_FIELDS_BEGIN, 0, SEARCH_FIELDS_END - SEARCH_FIELDS_BEGIN);
    (ss + i)->accumulatorComputed = false;
  }
  (ss - 1)->moveListEnd = pos->moveBuffer;
  ss->changedPieces.count = -1;  // the root's accumulator is built from scratch
  for (int i = -7; i < 0; i++) (ss + i)->contTable = cmh_sentinel(pos);
  for (int i = 0; i <= MAX_PLY; i++) (ss + i)->ply = uint8_t(i);
  rootPv[0] = MOVE_NONE;
  ss->pv = rootPv;
}

void thread_search(Position* pos) {
  PlyState* ss = pos->state;
  const bool isMain = pos->index == 0;
  Move rootPv[MAX_PLY + 1];
  search_stack_init(pos, rootPv);

  pos->completedDepth = 0;
  if (isMain)
    for (Value& s : mainThread.recentScores)
      s = mainThread.previousScore == VALUE_INFINITE ? VALUE_ZERO : mainThread.previousScore;

  // Low-ply history: last search's plies 2 and 3 are this search's plies 0 and 1.
  early_ply_history_age(pos);

  RootMoves* rootMoves = pos->rootMoves;
  RootMove* rms = rootMoves->move;
  const int multiPV = std::min(option_value(OPTION_MULTIPV), rootMoves->size);
  pos->ttHitRate = TT_HIT_RATE_START;

  Value bestValue = -VALUE_INFINITE, alpha = -VALUE_INFINITE, beta = VALUE_INFINITE, delta = -VALUE_INFINITE;
  Move lastBestMove = MOVE_NONE;
  int lastBestMoveDepth = 0, recentIndex = 0, searchAgainCounter = 0;
  double timeReduction = 1.0, totBestMoveChanges = 0.0;

  for (int rootDepth = 1; rootDepth < MAX_PLY && !Threads.stopRequested.load(); rootDepth++) {
    if (isMain && Limits.depthLimit && rootDepth > Limits.depthLimit) break;
    pos->rootDepth = rootDepth;

    if (isMain) totBestMoveChanges /= 2;
    for (int i = 0; i < rootMoves->size; i++) rms[i].previousScore = rms[i].score;
    pos->contemptScore = contempt_score(pos, base_ct);
    if (!Threads.deepenAllowed.load()) searchAgainCounter++;

    int pvFirst = 0;
    pos->pvGroupEnd = 0;
    for (pos->pvIndex = 0; pos->pvIndex < multiPV && !Threads.stopRequested.load(); pos->pvIndex++) {
      const int pvIndex = pos->pvIndex;
      // A group of root moves with the same tablebase rank is searched together.
      if (pvIndex == pos->pvGroupEnd) {
        pvFirst = pos->pvGroupEnd;
        for (pos->pvGroupEnd++; pos->pvGroupEnd < rootMoves->size; pos->pvGroupEnd++)
          if (rms[pos->pvGroupEnd].tablebaseRank != rms[pvFirst].tablebaseRank) break;
      }
      pos->selDepth = 0;

      if (std::abs(rms[pvIndex].tablebaseRank) >= 1001) {
        // Decided by the tables: nothing to search.
        rms[pvIndex].score = rms[pvIndex].tablebaseScore;
        alpha = -VALUE_INFINITE;
        beta = VALUE_INFINITE;
      } else {
        bestValue = search_line(pos, ss, rootDepth, searchAgainCounter, multiPV, isMain, &alpha, &beta, &delta);
        stable_sort(rms + pvFirst, pvIndex - pvFirst + 1);
      }

      if (isMain && (Threads.stopRequested.load() || pvIndex + 1 == multiPV || time_elapsed() > CURRMOVE_INFO_DELAY_MS))
        uci_print_pv(pos, rootDepth, alpha, beta);
    }

    if (!Threads.stopRequested.load()) {
      pos->completedDepth = rootDepth;
      rootMoves->completedBest = rms[0];
    }

    if (rms[0].pv[0] != lastBestMove) {
      lastBestMove = rms[0].pv[0];
      lastBestMoveDepth = rootDepth;
    }

    // `go mate N`: a mate within N moves ends the search.
    if (Limits.mateLimit && bestValue >= VALUE_MATE_IN_MAX_PLY && VALUE_MATE - bestValue <= 2 * Limits.mateLimit)
      Threads.stopRequested.exchange(true);

    if (isMain && time_managed() && !Threads.stopRequested.load() && !Threads.stopAfterPonderhit) {
      IterationTiming it;
      it.bestValue = bestValue;
      it.previousScore = mainThread.previousScore;
      it.recentScore = mainThread.recentScores[recentIndex];
      it.completedDepth = pos->completedDepth;
      it.lastBestMoveDepth = lastBestMoveDepth;
      it.previousTimeReduction = mainThread.previousTimeReduction;
      it.timeReduction = timeReduction;
      it.totBestMoveChanges = totBestMoveChanges;
      it.rootMoveCount = rootMoves->size;
      time_iteration_end(&it);
      timeReduction = it.timeReduction;
      totBestMoveChanges = it.totBestMoveChanges;
    }

    if (isMain) {
      mainThread.recentScores[recentIndex] = bestValue;
      recentIndex = (recentIndex + 1) % 4;
    }
  }

  if (isMain) mainThread.previousTimeReduction = timeReduction;
}

namespace {

struct SearchTotals {
  int64_t elapsed;
  uint64_t nodes, tbhits;
};

SearchTotals search_totals() { return {time_elapsed(), threads_nodes_searched(), threads_tb_hits()}; }

// One `info ... pv` line of a root move with the value v; a bound mark is shown against the window
// when one is given.
void print_pv_line(Position* pos, RootMove* rm, int depth, int multipv, Value v, const Value* window,
                   const SearchTotals& t) {
  char buf[16];
  const bool tb = TB_RootInTB && std::abs(v) <= VALUE_MATE_IN_MAX_PLY - 1;
  if (tb) v = rm->tablebaseScore;
  // A mate whose PV stops short of it is continued from the DTM tables.
  if (std::abs(v) > VALUE_MATE_IN_MAX_PLY && rm->pvSize < VALUE_MATE - std::abs(v) && TB_MaxCardinalityDTM > 0)
    TB_expand_mate(pos, rm);

  // seldepth counts the plies searched, so it never falls short of the line shown.
  std::printf("info depth %d seldepth %d multipv %d score %s", depth, std::max(rm->selDepth + 1, rm->pvSize), multipv,
              uci_value(buf, v));
  if (window && !tb) std::printf("%s", v >= window[1] ? " lowerbound" : v <= window[0] ? " upperbound" : "");
  print_wdl(pos, v);
  std::printf(" nodes %llu nps %llu", (unsigned long long)t.nodes,
              (unsigned long long)(t.nodes * 1000 / uint64_t(t.elapsed + 1)));
  if (t.elapsed >= 1000) std::printf(" hashfull %d", tt_hashfull());
  std::printf(" tbhits %llu time %lli pv", (unsigned long long)t.tbhits, (long long)(t.elapsed + 1));
  for (int j = 0; j < rm->pvSize; j++) std::printf(" %s", uci_move(buf, rm->pv[j], pos->isChess960));
  std::printf("\n");
}

}  // namespace

void uci_print_pv(Position* pos, int depth, Value alpha, Value beta) {
  const SearchTotals totals = search_totals();
  RootMoves* rootMoves = pos->rootMoves;
  const int multiPV = std::min(option_value(OPTION_MULTIPV), rootMoves->size);
  const Value window[2] = {alpha, beta};

  flockfile(stdout);
  for (int i = 0; i < multiPV; i++) {
    RootMove* rm = &rootMoves->move[i];
    const bool updated = rm->score != -VALUE_INFINITE;
    if (depth == 1 && i > 0 && !updated) continue;

    const int d = updated ? depth : std::max(1, depth - 1);
    Value v = updated ? rm->score : rm->previousScore;
    if (v == -VALUE_INFINITE) v = VALUE_ZERO;
    print_pv_line(pos, rm, d, i + 1, v, i == pos->pvIndex ? window : nullptr, totals);
  }
  std::fflush(stdout);
  funlockfile(stdout);
}

int settle_played_move(Position* best) {
  RootMoves* rootMoves = best->rootMoves;
  RootMove* played = &rootMoves->move[0];
  // The last completed iteration speaks for its move. A move that took the lead in an iteration cut
  // short was searched there, so that iteration speaks for it; with nothing completed the first
  // iteration is all there is.
  int depth = std::max(1, best->rootDepth);
  if (best->completedDepth > 0 && rootMoves->completedBest.pv[0] == played->pv[0]) {
    *played = rootMoves->completedBest;
    depth = best->completedDepth;
  }
  if (played->pvSize < 2 && played->pv[0] != MOVE_NONE) extend_pv_from_tt(best, played);
  return depth;
}

void uci_print_final_pv(Position* best, int depth) {
  RootMove* rm = &best->rootMoves->move[0];
  Value v = rm->score != -VALUE_INFINITE ? rm->score : rm->previousScore;
  if (v == -VALUE_INFINITE) v = VALUE_ZERO;

  flockfile(stdout);
  print_pv_line(best, rm, depth, 1, v, nullptr, search_totals());
  std::fflush(stdout);
  funlockfile(stdout);
}
