// Time management: the budget of one search, the periodic hard-limit check and the
// decision after each iteration whether another one is worth starting.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

struct TimeManagement {
  int64_t startTime;       // ms timestamp of the `go`
  int64_t optimumTime;     // target thinking time (ms, or nodes with nodestime)
  int64_t maximumTime;     // hard limit, same unit
  int64_t availableNodes;  // nodestime: nodes left for the game; 0 = not yet set
  // The clocks of this search as time_init took them from Limits; with nodestime the side to move's
  // clock and increment are in nodes, held to the 32-bit range of the limits.
  int32_t clock[2];      // [colour]
  int32_t increment[2];  // [colour]
  int32_t nodesPerMs;    // nodestime in force for this search; 0 = time in ms
};

extern TimeManagement Time;

// Computes the optimum and maximum time for side `us` at game ply `ply` from Limits and
// the Move Overhead, Slow Mover, nodestime and Ponder options, and keeps the clocks it used.
// With nodestime the clock and increment of `us` are converted to nodes.
void time_init(Color us, int ply);

// Wall-clock milliseconds from the time-of-day clock.
int64_t time_now_ms();

// Milliseconds since the `go`, or with nodestime the nodes searched by all threads.
int64_t time_elapsed();

// Time management is used only when a clock was given (as time_init kept it).
bool time_managed();

// The hard-limit check run every few thousand nodes by any thread: stops the search
// (sets stopRequested) when the maximum time, movetime or node limit is reached.
// While pondering it never stops.
void time_check();
// Run at every node: the thread counts down its nodes and then runs time_check.
void time_check_node(Position* pos);

// The main thread's state across iterations that the iteration-end decision reads.
struct IterationTiming {
  Value bestValue;      // first root move's value of this iteration
  Value previousScore;  // the main thread's score of the previous search
  Value recentScore;    // recentScores[recentIndex]
  int completedDepth;
  int lastBestMoveDepth;
  double previousTimeReduction;
  double timeReduction;       // out: the time reduction of this iteration
  double totBestMoveChanges;  // in/out: decaying sum of best-move changes
  int rootMoveCount;
};

// After an iteration (time management in use, no stop pending): stops the search, arms
// stopAfterPonderhit, or sets/clears deepenAllowed. Collects and resets the best-move
// changes of every thread.
void time_iteration_end(IterationTiming* it);
