// The feature transformer's output (the accumulator) of a position, kept in its PlyState.
#pragma once

#include "board/position.h"
#include "nnue/nnue.h"
#include "nnue/nnue_file.h"

// Active features of one perspective: every piece other than the kings.
constexpr int MAX_ACTIVE_FEATURES = 32;
int active_features(const Position* pos, Color perspective, int* features);

// The transformer value of the current position for one perspective, from the biases and every
// active feature.
void accumulator_refresh(const Position* pos, Color perspective, int16_t* out, NnueKernel k);

// Brings the current state's accumulator up to date: nothing when it is computed, else for each
// perspective from the nearest computed accumulator of the last few states by the changes recorded
// since (unless the perspective's own king moved or the position was set up in between), else by a refresh:
// from the position's refresh cache when it has one, from scratch otherwise. Every way gives the same integers.
void accumulator_update(Position* pos, NnueKernel k);
