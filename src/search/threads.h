// The pool of search threads: each sleeps on its own condition variable and runs one task at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "board/position.h"

constexpr int MAX_THREADS = 512;

// Tasks of a worker (the `action` field of its Position); THREAD_SIGNAL only wakes a waiter.
constexpr int THREAD_IDLE = 0, THREAD_SEARCH = 1, THREAD_CLEAR = 2, THREAD_EXIT = 3, THREAD_SIGNAL = 4;

// Per-thread allocation sizes.
constexpr int THREAD_STATE_COUNT = 356;
constexpr int THREAD_MOVE_BUFFER = 10000;

struct ThreadPool {
  Position* pos[MAX_THREADS];  // [thread index]
  int numThreads;
  std::mutex creationLock;
  std::condition_variable creationSignal;
  bool initializing;  // under creationLock
  bool searching;     // command thread only
  bool awaitingStop;  // under poolLock
  bool stopAfterPonderhit;
  std::atomic<bool> pondering;
  std::atomic<bool> stopRequested;
  std::atomic<bool> deepenAllowed;
  std::mutex poolLock;  // taken before a thread's own mutex
};

extern ThreadPool Threads;

// Creates the pool with the main search thread (index 0).
void threads_init();
// Grows or shrinks the pool to n threads; n = 0 also frees the continuation-history blocks.
void threads_set_number(int n);
// Ends every thread and releases the pool.
void threads_exit();

// Hands the thread a task (or, with THREAD_SIGNAL, only wakes it).
void thread_wake_up(Position* pos, int action);
// stop, ponderhit and a new go: with requestStop the search is asked to stop; a main thread held
// back for stop or ponderhit is then released (and its search stopped) in any case.
void threads_release_stop_wait(bool requestStop);
// Returns when the thread is idle; waiting for the main thread ends the search in progress.
void thread_wait_until_sleeping(Position* pos);
// Sleeps on the thread's condition variable until the flag is set.
void thread_wait(Position* pos, const std::atomic<bool>* flag);

uint64_t threads_nodes_searched();
uint64_t threads_tb_hits();
