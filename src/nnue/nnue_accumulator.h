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

// Brings the current state's accumulator up to date: nothing when it is computed, incrementally from
// the previous state's when that one is, else by refreshing both perspectives.
void accumulator_update(Position* pos, NnueKernel k);
