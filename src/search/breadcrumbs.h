// Marks of the positions near the root that some thread is searching right now, so that other
// threads reduce them more and spread out.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "search/params.h"

// The key with its low 16 bits replaced by (thread index + 1), 0 when free.
extern std::atomic<uint64_t> breadcrumbs[1024];  // [key & 1023]

// A claim on a breadcrumb entry, released on every way out of the node: at the latest when the
// node's frame goes, earlier where the node releases it first.
struct Breadcrumb {
  std::atomic<uint64_t>* entry = nullptr;
  void release() {
    if (entry) entry->store(0, std::memory_order_relaxed);
    entry = nullptr;
  }
  Breadcrumb() = default;
  Breadcrumb(const Breadcrumb&) = delete;
  Breadcrumb& operator=(const Breadcrumb&) = delete;
  ~Breadcrumb() { release(); }
};

// Marks a position near the root as being searched by this thread; tells whether another
// thread is already searching it.
inline bool claim_breadcrumb(const Position* pos, Key posKey, int ply, Breadcrumb* crumb) {
  if (ply > BREADCRUMB_MAX_PLY) return false;
  std::atomic<uint64_t>* entry = &breadcrumbs[posKey & 1023];
  const uint64_t mine = (posKey & ~uint64_t(0xFFFF)) | uint64_t(pos->index + 1);
  uint64_t found = 0;
  if (entry->compare_exchange_strong(found, mine)) {
    crumb->entry = entry;
    return false;
  }
  return found != mine && (found & ~uint64_t(0xFFFF)) == (mine & ~uint64_t(0xFFFF));
}
