// The fixed benchmark, also the machinery behind `perft N`.
#pragma once

#include "board/position.h"

// Arguments: hash MiB, threads, limit, source (default/current/file), limit type, evaluation mode.
void benchmark(Position* current, char* args);

// A benchmark may run on its own thread while the command loop reads on: bench_stop (from the loop)
// starts no further position and stops the running search; bench_clear_stop readies the next run.
void bench_stop();
void bench_clear_stop();
