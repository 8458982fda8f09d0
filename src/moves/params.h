// The tuned numbers of the move picker's ordering, named after what they order.
#pragma once

// Captures: victim value times this, plus the capture history.
constexpr int CAPTURE_VICTIM_WEIGHT = 6;
// A capture stays "good" while its exchange loses at most this much per 1024 of its score.
constexpr int GOOD_CAPTURE_SEE_PER_1024 = 69;

// Quiets: butterfly + NEAR_CMH_WEIGHT * (plies 1, 2, 4) + ply 6, plus the low-ply history
// weighted min(depth / LOW_PLY_DEPTH_DIVISOR, LOW_PLY_MAX_WEIGHT) in the first LOW_PLY_PLIES plies.
constexpr int NEAR_CMH_WEIGHT = 2;
constexpr int LOW_PLY_PLIES = 4;
constexpr int LOW_PLY_DEPTH_DIVISOR = 3;
constexpr int LOW_PLY_MAX_WEIGHT = 4;
// Only quiets scoring at least -this * depth are sorted; the rest follow in generation order.
constexpr int QUIET_SORT_LIMIT_PER_DEPTH = 3000;

// Evasions: quiet evasions sit this far below every capture.
constexpr int EVASION_QUIET_OFFSET = 1 << 28;
