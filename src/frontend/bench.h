// The fixed benchmark, also the machinery behind `perft N`.
#pragma once

#include "board/position.h"

// Arguments: hash MiB, threads, limit, source (default/current/file), limit type, evaluation mode.
void benchmark(Position* current, char* args);
