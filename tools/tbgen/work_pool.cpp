/*
 * Hands out chunk numbers from a shared atomic counter, so faster threads take more chunks. A run
 * publishes the job under the mutex, wakes the workers, drains alongside them and waits for all to
 * report back.
 */
#include "work_pool.h"

WorkPool::WorkPool(int threads) {
  // The caller is the remaining thread: 4 starts 3 workers, 1 starts none.
  for (int i = 1; i < threads; i++) workers_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    exit_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkPool::drain() {
  for (uint64_t c; (c = next_.fetch_add(1, std::memory_order_relaxed)) < chunks_;) (*job_)(c);
}

void WorkPool::run(uint64_t chunks, const std::function<void(uint64_t)>& fn) {
  if (chunks == 0) return;
  if (workers_.empty() || chunks == 1) {
    for (uint64_t c = 0; c < chunks; c++) fn(c);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &fn;
    chunks_ = chunks;
    next_.store(0, std::memory_order_relaxed);
    // Counts every worker, even one that finds no chunk left, so none is still in drain() when the
    // next run resets the job fields.
    busy_ = int(workers_.size());
    generation_++;
  }
  wake_.notify_all();
  drain();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void WorkPool::work() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing generations catches a job posted before this wait began and keeps a worker from
      // joining the same job twice.
      wake_.wait(lock, [&] { return exit_ || generation_ != seen; });
      if (exit_) return;
      seen = generation_;
    }
    drain();
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}
