#include "search/timeman.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "board/relaxed.h"
#include "search/limits.h"
#include "search/options_table.h"
#include "search/params.h"
#include "search/threads.h"

TimeManagement Time;

void time_init(Color us, int ply) {
  const int moveOverhead = option_value(OPTION_MOVE_OVERHEAD);
  const int slowMover = option_value(OPTION_SLOW_MOVER);
  const int npmsec = option_value(OPTION_NODESTIME);

  for (Color c : {WHITE, BLACK}) {
    Time.clock[c] = Limits.clock[c];
    Time.increment[c] = Limits.increment[c];
  }
  Time.nodesPerMs = 0;

  // With nodestime the clock is a bank of nodes, filled once per game from the clock. Nodes
  // overflow 32 bits quickly (10000 nodes/ms on a 5-minute clock), so the budget is computed in
  // 64 bits and only the kept copies are held to the 32-bit range.
  int64_t clock = Limits.clock[us], increment = Limits.increment[us];
  if (npmsec) {
    if (!Time.availableNodes) Time.availableNodes = int64_t(npmsec) * Limits.clock[us];
    clock = Time.availableNodes;
    increment *= npmsec;
    Time.clock[us] = int32_t(std::clamp<int64_t>(clock, INT32_MIN, INT32_MAX));
    Time.increment[us] = int32_t(std::clamp<int64_t>(increment, INT32_MIN, INT32_MAX));
    Time.nodesPerMs = npmsec;
  }

  Time.startTime = Limits.startTime;

  const int mtg = Limits.movesToGo >= 1 && Limits.movesToGo <= TM_MOVE_HORIZON ? Limits.movesToGo : TM_MOVE_HORIZON;

  // The time we may spend on the remaining moves up to the horizon, less the overhead per move.
  int64_t timeLeft =
      std::max<int64_t>(1, clock + increment * (mtg - 1) - int64_t(moveOverhead) * (TM_OVERHEAD_MOVES + mtg));
  timeLeft = slowMover * timeLeft / 100;

  double optScale, maxScale;
  if (!Limits.movesToGo) {
    optScale = std::min(TM_OPT_BASE + std::sqrt(ply + TM_OPT_PLY_SHIFT) / TM_OPT_PLY_DIVISOR,
                        TM_OPT_MAX_CLOCK * double(clock) / double(timeLeft));
    maxScale = std::min(TM_MAX_SCALE_CAP, TM_MAX_SCALE_BASE + ply / TM_MAX_SCALE_PLY_DIVISOR);
  } else {
    optScale = std::min((TM_MTG_OPT_BASE + ply / TM_MTG_OPT_PLY_DIVISOR) / mtg,
                        TM_MTG_OPT_MAX_CLOCK * double(clock) / double(timeLeft));
    maxScale = std::min(TM_MTG_MAX_SCALE_CAP, TM_MTG_MAX_SCALE_BASE + TM_MTG_MAX_SCALE_PER_MOVE * mtg);
  }

  Time.optimumTime = int64_t(optScale * double(timeLeft));
  Time.maximumTime =
      int64_t(std::min(TM_MAX_TIME_CLOCK * double(clock) - moveOverhead, maxScale * double(Time.optimumTime)));

  // Pondering gains time on the opponent's clock: aim a little longer.
  if (option_value(OPTION_PONDER)) Time.optimumTime += Time.optimumTime / TM_PONDER_BONUS_DIVISOR;
}

int64_t time_now_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int64_t time_elapsed() {
  if (Time.nodesPerMs) return int64_t(threads_nodes_searched());
  return time_now_ms() - Time.startTime;
}

bool time_managed() { return Time.clock[WHITE] || Time.clock[BLACK]; }

void time_check() {
  if (Threads.pondering.load(std::memory_order_relaxed)) return;

  const int64_t elapsed = time_elapsed();
  if ((time_managed() && elapsed > Time.maximumTime - TM_STOP_MARGIN_MS) ||
      (Limits.moveTime && elapsed >= Limits.moveTime) ||
      (Limits.nodeLimit && int64_t(threads_nodes_searched()) >= Limits.nodeLimit))
    Threads.stopRequested.exchange(true);
}

void time_iteration_end(IterationTiming* it) {
  // Spend more when the score is dropping, less when it is rising.
  double fallingEval = (TM_FALLING_EVAL_BASE + TM_FALLING_EVAL_WEIGHT * (it->previousScore - it->bestValue) +
                        TM_FALLING_EVAL_WEIGHT * (it->recentScore - it->bestValue)) /
                       TM_FALLING_EVAL_DIVISOR;
  fallingEval = std::clamp(fallingEval, TM_FALLING_EVAL_MIN, TM_FALLING_EVAL_MAX);

  // A best move that has been stable for many iterations needs less time.
  it->timeReduction =
      it->lastBestMoveDepth + TM_STABLE_DEPTHS < it->completedDepth ? TM_STABLE_REDUCTION : TM_UNSTABLE_REDUCTION;
  const double reduction = (TM_REDUCTION_CARRY + it->previousTimeReduction) / (TM_REDUCTION_SPREAD * it->timeReduction);

  // Best-move changes of all threads make the choice look unstable: spend more.
  for (int i = 0; i < Threads.numThreads; i++) {
    // Another thread may count a change in between, which is then lost: an accepted inaccuracy.
    it->totBestMoveChanges += double(relaxed_load(Threads.pos[i]->bestMoveChanges));
    relaxed_store(Threads.pos[i]->bestMoveChanges, uint64_t(0));
  }
  const double bestMoveInstability = 1 + it->totBestMoveChanges / Threads.numThreads;

  const double totalTime =
      it->rootMoveCount == 1 ? 0.0 : Time.optimumTime * fallingEval * reduction * bestMoveInstability;

  const int64_t elapsed = time_elapsed();
  if (double(elapsed) > totalTime) {
    // While pondering the decision waits for ponderhit.
    if (Threads.pondering.load())
      Threads.stopAfterPonderhit = true;
    else
      Threads.stopRequested.exchange(true);
  } else if (Threads.deepenAllowed.load() && !Threads.pondering.load() && double(elapsed) > totalTime * TM_DEEPEN_SHARE)
    Threads.deepenAllowed.exchange(false);
  else
    Threads.deepenAllowed.exchange(true);
}

void time_check_node(Position* pos) {
  if (pos->timeCheckReload.load(std::memory_order_relaxed)) {
    pos->timeCheckReload.store(false, std::memory_order_relaxed);
    pos->nodesToTimeCheck = Limits.nodeLimit
                                ? int(std::min<int64_t>(TIME_CHECK_NODES, Limits.nodeLimit / TIME_CHECK_NODES))
                                : TIME_CHECK_NODES;
  }
  if (pos->nodesToTimeCheck-- <= 1) {
    for (int i = 0; i < Threads.numThreads; i++) Threads.pos[i]->timeCheckReload.store(true);
    time_check();
  }
}
