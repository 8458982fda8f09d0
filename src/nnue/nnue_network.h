// The layers after the feature transformer: 512 clamped inputs -> 32 -> 32 -> 1.
#pragma once

#include <cstdint>

#include "board/types.h"

// The network output (before the division by 16) for an accumulator [perspective][output] with `us`
// to move: its half comes first in the input.
int32_t network_output_scalar(const int16_t (*accumulator)[256], Color us);
int32_t network_output_avx2(const int16_t (*accumulator)[256], Color us);
