// Placeholder until the search lands: `go` is answered without searching.
#include "search/driver.h"

#include <cstdio>

void start_thinking(Position*, bool) {
  std::printf("info string searching is not built yet\nbestmove (none)\n");
  std::fflush(stdout);
}

void mainthread_search() {}
void thread_search(Position*) {}
