// The search driver: turns `go` into a `bestmove` answer.
#pragma once

#include "board/position.h"

// Starts a search of the position with the limits in Limits; returns at once.
void start_thinking(Position* pos, bool ponder);
// The work of the main search thread and of every other search thread.
void mainthread_search();
void thread_search(Position* pos);
