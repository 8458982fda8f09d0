// A search allocates nothing: every table it needs exists before it starts (tablebase decoders,
// made on a table's first use, are the one exception, and no tables are registered here).
// The global operator new is replaced to count what the search threads ask for; the sanitizer
// builds bring their own allocator, so the test runs only in the other builds.
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "search_test_util.h"

#ifndef VELMAR_SLOW_BUILD

namespace {

std::atomic<bool> counting{false};
std::atomic<long> searchAllocations{0};
std::thread::id testThread;

void* counted_alloc(std::size_t size) {
  if (counting.load(std::memory_order_relaxed) && std::this_thread::get_id() != testThread)
    searchAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using SearchAllocationTest = SearchTest;

TEST_F(SearchAllocationTest, SearchesAllocateNothing) {
  const char* const fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                              "8/8/8/3k4/8/8/4R3/3K4 w - - 0 1"};
  threads_set_number(4);
  Limits = {};
  Limits.depthLimit = 4;
  think(fens[0]);  // the first search of new threads may fill lazily built tables
  testThread = std::this_thread::get_id();
  // The counter sees what another thread allocates.
  counting = true;
  std::thread([] {
    void* volatile p = ::operator new(16);  // a call, not a new-expression the compiler may drop
    ::operator delete(p);
  }).join();
  counting = false;
  EXPECT_GE(searchAllocations.load(), 1);

  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    Limits = {};
    Limits.depthLimit = 11;
    searchAllocations = 0;
    counting = true;
    const std::string out = think(fen);
    counting = false;
    EXPECT_NE(out.find("bestmove "), std::string::npos);
    EXPECT_GT(threads_nodes_searched(), 1000u);
    EXPECT_EQ(searchAllocations.load(), 0);
  }
}

}  // namespace

#endif
