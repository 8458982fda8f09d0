// A fixed set of worker threads that run one job at a time over numbered chunks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
 public:
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int threads() const { return int(workers_.size()) + 1; }

  // Calls fn(chunk) for every chunk in [0, chunks), spread over the workers and the caller;
  // returns when all are done.
  void run(uint64_t chunks, const std::function<void(uint64_t)>& fn);

 private:
  void work();
  void drain();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(uint64_t)>* job_ = nullptr;
  uint64_t chunks_ = 0;
  std::atomic<uint64_t> next_{0};
  int busy_ = 0;
  uint64_t generation_ = 0;
  bool exit_ = false;
};
