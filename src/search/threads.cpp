/*
 * Builds and runs the worker threads, each owning a Position with its mutex, condition variable
 * and task field. A controller writes a task into action and notifies; the worker runs it
 * unlocked, goes back to idle and notifies whoever waits. Creation is a separate handshake on
 * creationLock, so a thread's memory exists before its creator goes on. The pool grows and shrinks
 * at its top index, which keeps pos without gaps.
 */
#include "search/threads.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "board/out_of_memory.h"
#include "board/position_alloc.h"
#include "board/relaxed.h"
#include "board/root_moves.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "nnue/nnue_refresh_cache.h"
#include "search/breadcrumbs.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/tt.h"

std::atomic<uint64_t> breadcrumbs[1024];  // [key & 1023]

ThreadPool Threads;

template <typename T>
static T* alloc_zeroed(size_t bytes, const char* what) {
  void* p = std::calloc(1, bytes);
  if (!p) out_of_memory("%s for a search thread", what);
  return static_cast<T*>(p);
}

// Everything a thread owns besides its continuation-history block, zero-filled.
static Position* thread_memory_new(int index) {
  Position* pos = position_new(THREAD_STATE_COUNT, THREAD_MOVE_BUFFER);
  if (!pos->stateStackBlock || !pos->moveBuffer) out_of_memory("the state stack for a search thread");
  pos->rootMoves = alloc_zeroed<RootMoves>(sizeof(RootMoves), "root moves");
  pos->materialTable = alloc_zeroed<MaterialEntry>(MATERIAL_TABLE_SIZE * sizeof(MaterialEntry), "the material table");
  pos->pawnTable = alloc_zeroed<PawnEntry>(PAWN_TABLE_SIZE * sizeof(PawnEntry), "the pawn table");
  pos->butterflyHistory = alloc_zeroed<int16_t[4096]>(BUTTERFLY_HISTORY_BYTES, "the history");
  pos->earlyPlyHistory = alloc_zeroed<int16_t[4096]>(EARLY_PLY_HISTORY_BYTES, "the history");
  pos->captureHistory = alloc_zeroed<int16_t[64][8]>(CAPTURE_HISTORY_BYTES, "the history");
  pos->counterMoves = alloc_zeroed<Move[64]>(COUNTER_MOVES_BYTES, "the counter moves");
  pos->refreshCache = refresh_cache_new();
  if (!pos->refreshCache) out_of_memory("the network's refresh cache for a search thread");
  pos->index = index;
  pos->timeCheckReload = 0;
  pos->nodesToTimeCheck = 0;
  pos->selDepth = 0;
  return pos;
}

// Leaves counterMoveHistory alone: that block comes from cmh_block_for and is given up through
// cmh_blocks_free once the pool is empty.
static void thread_memory_delete(Position* pos) {
  std::free(pos->pawnTable);
  std::free(pos->materialTable);
  std::free(pos->counterMoves);
  std::free(pos->butterflyHistory);
  std::free(pos->captureHistory);
  std::free(pos->earlyPlyHistory);
  std::free(pos->rootMoves);
  refresh_cache_delete(pos->refreshCache);
  position_delete(pos);
}

// The body of every worker: set up, report ready, then run tasks until told to exit.
static void thread_init(int index) {
  PieceSquareStats* cmh = cmh_block_for(index);
  Position* pos = thread_memory_new(index);
  pos->counterMoveHistory = cmh;
  Threads.pos[index] = pos;

  {
    std::lock_guard lk(Threads.creationLock);
    Threads.initializing = false;
    Threads.creationSignal.notify_all();
  }

  std::unique_lock lk(pos->mutex);
  for (;;) {
    // Idle: tell anyone waiting for idleness, then sleep until handed a task.
    while (pos->action == THREAD_IDLE) {
      // One condition variable serves idle waiters, flag waiters and the worker itself, so a
      // notify wakes them all and each re-tests its own condition.
      pos->condition.notify_all();
      pos->condition.wait(lk);
    }
    int action = pos->action;
    if (action == THREAD_EXIT) return;

    // The mutex is free while the task runs, so that thread_wake_up can signal this thread and
    // thread_wait can lock it from inside the task.
    lk.unlock();
    if (action == THREAD_CLEAR)
      tt_clear_worker(index);
    else if (action == THREAD_SEARCH) {
      if (index == 0)
        mainthread_search();
      else
        thread_search(pos);
    }
    // Back to idle under the lock, so a waiter reads the change without a race.
    lk.lock();
    pos->action = THREAD_IDLE;
  }
}

// Starts thread i and returns once it has built its memory.
static void thread_create(int i) {
  // The new thread needs this lock to clear initializing, so it cannot report ready before the
  // wait below has begun.
  std::unique_lock lk(Threads.creationLock);
  Threads.numThreads = i + 1;
  Threads.initializing = true;
  std::thread th;
  try {
    th = std::thread(thread_init, i);
  } catch (const std::system_error&) {
    std::fprintf(stderr, "Failed to create search thread %d.\n", i);
    std::exit(1);
  }
  Threads.creationSignal.wait(lk, [] { return !Threads.initializing; });
  lk.unlock();
  Threads.pos[i]->handle = std::move(th);
}

// Ends the highest-numbered thread and releases its memory; its continuation history stays.
static void thread_destroy_last() {
  Threads.numThreads -= 1;
  Position* t = Threads.pos[Threads.numThreads];
  // The worker has to be idle here: a task still running would end by writing THREAD_IDLE over the
  // exit request, and join would not return.
  thread_wake_up(t, THREAD_EXIT);
  t->handle.join();
  Threads.pos[Threads.numThreads] = nullptr;
  thread_memory_delete(t);
}

void threads_init() {
  thread_create(0);
  search_init();
}

// Out-of-range counts are clamped, so 600 gives 512 threads. Going from 4 to 2 ends thread 3, then
// thread 2.
void threads_set_number(int n) {
  if (n < 0) n = 0;
  if (n > MAX_THREADS) n = MAX_THREADS;
  while (Threads.numThreads < n) thread_create(Threads.numThreads);
  while (Threads.numThreads > n) thread_destroy_last();
  if (n == 0) {
    cmh_blocks_free();
    Threads.searching = false;
  }
  search_init();
}

void threads_exit() { threads_set_number(0); }

void thread_wake_up(Position* pos, int action) {
  std::lock_guard lk(pos->mutex);
  // THREAD_SIGNAL leaves action as it is, so a thread waiting inside a search wakes to re-test its
  // flag and still counts as busy.
  if (action != THREAD_SIGNAL) pos->action = action;
  pos->condition.notify_all();
}

void threads_release_stop_wait(bool requestStop) {
  if (requestStop) Threads.stopRequested.exchange(true);
  std::lock_guard<std::mutex> pool(Threads.poolLock);
  if (Threads.awaitingStop) {
    // Set before the wake-up, since a waiter that finds its flag still false goes back to sleep.
    Threads.stopRequested.exchange(true);
    Threads.awaitingStop = false;
    thread_wake_up(Threads.pos[0], THREAD_SIGNAL);
  }
}

void thread_wait_until_sleeping(Position* pos) {
  {
    std::unique_lock lk(pos->mutex);
    pos->condition.wait(lk, [pos] { return pos->action == THREAD_IDLE; });
  }
  if (pos->index == 0) Threads.searching = false;
}

// Whoever sets the flag must then call thread_wake_up on this thread; its lock on the mutex keeps
// the notify from falling between the test and the sleep.
void thread_wait(Position* pos, const std::atomic<bool>* flag) {
  std::unique_lock lk(pos->mutex);
  pos->condition.wait(lk, [flag] { return flag->load(); });
}

// The counters are read while their threads may still be adding to them, so a sum taken during a
// search is approximate.
uint64_t threads_nodes_searched() {
  uint64_t sum = 0;
  for (int i = 0; i < Threads.numThreads; i++) sum += relaxed_load(Threads.pos[i]->nodes);
  return sum;
}

uint64_t threads_tb_hits() {
  uint64_t sum = 0;
  for (int i = 0; i < Threads.numThreads; i++) sum += relaxed_load(Threads.pos[i]->tbHits);
  return sum;
}
