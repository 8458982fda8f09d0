// The tuned numbers of the search, the quiescence search, the histories and the time manager,
// each named after the technique it tunes. Changing any of them changes the bench signature.
#pragma once

#include "eval/evaluate.h"

// The running table hit rate settles at hits per 1024 probes times 4096 (see
// tt_hit_rate_update): a limit of n hits in 1024 is written n * TT_HIT_RATE_UNIT.
constexpr int TT_HIT_RATE_UNIT = 4096;

// ---- Node bookkeeping ----
constexpr int BREADCRUMB_MAX_PLY = 7;         // plies near the root where threads mark their nodes
constexpr int TIME_CHECK_NODES = 1024;        // nodes between clock checks (fewer under a node limit)
constexpr int CURRMOVE_INFO_DELAY_MS = 3000;  // "currmove" and interim PV lines only after this long

// ---- Early-ply history: quiet moves leading to deep PV nodes near the root ----
constexpr int EARLY_PLY_MIN_DEPTH = 13;
constexpr int EARLY_PLY_MAX_PLY = 4;
constexpr int EARLY_PLY_BONUS_DEPTH_CUT = 5;  // bonus of depth - this
// The same table fed by update_quiet_stats for good quiet moves.
constexpr int EARLY_PLY_QUIET_MIN_DEPTH = 12;
constexpr int EARLY_PLY_QUIET_MAX_PLY = 3;
constexpr int EARLY_PLY_QUIET_BONUS_DEPTH_CUT = 7;

// ---- Transposition table ----
constexpr int TT_CUTOFF_MAX_HALFMOVES = 90;  // nearer the fifty-move limit a stored value may not hold
constexpr int TB_STORE_DEPTH_BONUS = 6;      // tablebase results are stored this much deeper

// After a null move the static evaluation is the parent's negated, less the tempo bonus that
// both sides' evaluations include.
constexpr Value NULL_MOVE_EVAL_SHIFT = 2 * TEMPO;

// ---- Razoring and node futility ----
constexpr Value RAZOR_MARGIN = 510;           // depth 1 only
constexpr Depth NODE_FUTILITY_MAX_DEPTH = 8;  // below this
constexpr Value NODE_FUTILITY_MARGIN_PER_DEPTH = 223;

// ---- Null-move pruning ----
constexpr int NULL_MOVE_MAX_PARENT_HISTORY = 22976;  // parent's quiet move with a better record is not passed on
constexpr Value NULL_MOVE_EVAL_MARGIN_BASE = 182;    // static eval >= beta - per-depth * depth - ... + base
constexpr Value NULL_MOVE_EVAL_MARGIN_PER_DEPTH = 30;
constexpr Value NULL_MOVE_EVAL_MARGIN_IMPROVING = 28;
constexpr Value NULL_MOVE_EVAL_MARGIN_PV = 84;
// Reduction R = (BASE + PER_DEPTH * depth) / DIVISOR + min((eval - beta) / EVAL_STEP, EVAL_MAX).
constexpr int NULL_MOVE_R_BASE = 817;
constexpr int NULL_MOVE_R_PER_DEPTH = 71;
constexpr int NULL_MOVE_R_DIVISOR = 213;
constexpr Value NULL_MOVE_R_EVAL_STEP = 192;
constexpr int NULL_MOVE_R_EVAL_MAX = 3;
constexpr Depth NULL_MOVE_VERIFY_MIN_DEPTH = 13;  // verification search from this depth
// During verification the side may not pass again for 3/4 of the reduced depth.
constexpr int NULL_MOVE_VERIFY_PLY_NUM = 3;
constexpr int NULL_MOVE_VERIFY_PLY_DEN = 4;

// ---- ProbCut ----
constexpr Depth PROBCUT_MIN_DEPTH = 5;
constexpr Value PROBCUT_MARGIN = 176;
constexpr Value PROBCUT_MARGIN_IMPROVING = 49;
constexpr Depth PROBCUT_TT_DEPTH_CUT = 3;  // an entry this much shallower still decides
constexpr Depth PROBCUT_REDUCTION = 4;     // the verifying search is this much shallower
constexpr int PROBCUT_MAX_MOVES = 2;       // doubled at cut nodes

// ---- Internal iterative reduction ----
constexpr Depth IIR_MIN_DEPTH = 6;
constexpr Depth IIR_REDUCTION = 2;

// ---- Move-count pruning: futilityMoveCount = (BASE + depth^2) / (2 - improving) ----
constexpr int MOVE_COUNT_PRUNING_BASE = 3;

// ---- Shallow pruning of captures and checks ----
constexpr Depth CAPTURE_HISTORY_PRUNE_MAX_LMR_DEPTH = 1;  // below this, a capture with a bad record goes
constexpr Depth CAPTURE_FUTILITY_MAX_LMR_DEPTH = 6;
constexpr Value CAPTURE_FUTILITY_MARGIN = 169;
constexpr Value CAPTURE_FUTILITY_MARGIN_PER_DEPTH = 244;
constexpr Value CAPTURE_SEE_MARGIN_PER_DEPTH = 221;

// ---- Shallow pruning of quiet moves ----
// Continuation-history pruning below this reduced depth; one more after a good parent move.
constexpr Depth QUIET_CMH_PRUNE_MAX_LMR_DEPTH = 4;
constexpr Depth QUIET_FUTILITY_MAX_LMR_DEPTH = 7;
constexpr Value QUIET_FUTILITY_MARGIN = 283;
constexpr Value QUIET_FUTILITY_MARGIN_PER_DEPTH = 170;
constexpr int QUIET_FUTILITY_MAX_HISTORY = 27376;  // a move with a better record is kept
// SEE threshold -(SLOPE - min(lmrDepth, CAP)) * lmrDepth^2.
constexpr int QUIET_SEE_SLOPE = 29;
constexpr Depth QUIET_SEE_DEPTH_CAP = 18;

// ---- Extensions ----
constexpr Depth SINGULAR_MIN_DEPTH = 7;
constexpr Depth SINGULAR_TT_DEPTH_CUT = 3;  // the TT entry may be this much shallower
// singularBeta = ttValue - (formerPv + MARGIN_BASE) * depth / 2;
// singularDepth = (depth - 1 + FORMER_PV_DEPTH * formerPv) / 2.
constexpr int SINGULAR_MARGIN_BASE = 4;
constexpr int SINGULAR_FORMER_PV_DEPTH = 3;
constexpr int MULTI_CUT_DEPTH_BONUS = 3;            // multi-cut search at (depth + this) / 2
constexpr Value RECAPTURE_EXT_MAX_MATERIAL = 2553;  // non-pawn material below which recaptures extend
constexpr int CASTLING_EXT_MAX_DEFENDERS = 3;       // fewer own pieces on the wing: extend
constexpr int IRREVERSIBLE_EXT_MIN_HALFMOVES = 80;  // the TT move resets the clock near the limit
constexpr int IRREVERSIBLE_EXTENSION = 2;

// ---- Late-move reductions ----
constexpr Depth LMR_MIN_DEPTH = 3;
constexpr int LMR_CAPTURE_MAX_HIT_RATE = 427 * TT_HIT_RATE_UNIT;  // captures reduce below this hit rate
constexpr int LMR_HIGH_HIT_RATE = 509 * TT_HIT_RATE_UNIT;         // one ply less above this
constexpr int LMR_PARENT_MOVE_COUNT = 13;                         // a late parent move: one ply less
constexpr Depth LMR_CAPTURE_SHALLOW_DEPTH = 8;
constexpr int LMR_CAPTURE_SHALLOW_MOVE_COUNT = 2;
constexpr Value LMR_CAPTURE_FUTILITY_PER_DEPTH = 213;
constexpr int LMR_HISTORY_OFFSET = 5287;    // subtracted from the move's history sum
constexpr int LMR_HISTORY_DIVISOR = 14884;  // a ply per this much history
// The move's record against its parent's: better than -106 after a parent below -104 reduces
// less; below -140 after a parent of -119 or better reduces more.
constexpr int LMR_HISTORY_GOOD = -106;
constexpr int LMR_PARENT_HISTORY_BAD = -104;
constexpr int LMR_PARENT_HISTORY_GOOD = -119;
constexpr int LMR_HISTORY_BAD = -140;
constexpr int LMR_KILLER_BONUS_DIVISOR = 4;  // a killer's re-search bonus grows by 1/this

// ---- Reduction table: Reductions[i] = (BASE + log(threads)) * log(i) ----
constexpr double REDUCTION_TABLE_BASE = 22.0;
// reduction = (Reductions[d] * Reductions[m] + ROUNDING) / 1024, one more when not improving above NOT_IMPROVING.
constexpr int REDUCTION_ROUNDING = 509;
constexpr int REDUCTION_SCALE = 1024;
constexpr int REDUCTION_NOT_IMPROVING = 894;

// ---- Histories ----
// Divisors of the saturating update: entries stay within +-divisor.
constexpr int HISTORY_DIVISOR = 10692;       // butterfly, low-ply and capture history
constexpr int CONT_HISTORY_DIVISOR = 29952;  // continuation history
// history_bonus(d) = QUAD * d^2 + LIN * d - LIN up to MAX_DEPTH, then LATE.
constexpr Depth HISTORY_BONUS_MAX_DEPTH = 13;
constexpr int HISTORY_BONUS_QUAD = 17;
constexpr int HISTORY_BONUS_LIN = 134;
constexpr int HISTORY_BONUS_LATE = 29;         // the sharp drop above the maximum depth is intended
constexpr Value HISTORY_BIG_WIN_MARGIN = 126;  // best value this far above beta: the larger bonus
constexpr Depth PARENT_BONUS_MIN_DEPTH = 3;    // a fail-low rewards the parent's quiet move from here (or PV)
constexpr Depth PV_FLAG_MIN_DEPTH = 4;         // the PV mark passes between plies from this depth

// ---- Quiescence search ----
constexpr Value QS_FUTILITY_MARGIN = 145;
constexpr int QS_FUTILITY_MAX_MOVES = 2;  // later captures are not tried under futility
constexpr Value QS_FUTILITY_SEE_MARGIN = 1;

// ---- Aspiration windows and contempt ----
constexpr Depth ASPIRATION_MIN_DEPTH = 4;  // shallower iterations search the full window
constexpr Value ASPIRATION_DELTA = 17;
constexpr Value ASPIRATION_DELTA_STEP = 5;   // delta grows by delta / 4 + this after each fail
constexpr int DYNAMIC_CONTEMPT_SCALE = 105;  // dynamic contempt = base + (SCALE - base/2) * v / (|v| + SOFT)
constexpr Value DYNAMIC_CONTEMPT_SOFT = 149;
constexpr int CONTEMPT_OPTION_SCALE = 208;  // the option in centipawns to internal units, / 100
constexpr Value VOTE_SCORE_OFFSET = 14;     // thread voting weights score - worst + this

// ---- Time management ----
constexpr int TM_MOVE_HORIZON = 50;    // moves the clock must last without movestogo
constexpr int TM_OVERHEAD_MOVES = 2;   // overhead reserved for this many moves beyond the horizon
constexpr double TM_OPT_BASE = 0.008;  // sudden death: opt = base + sqrt(ply + 3) / 250
constexpr double TM_OPT_PLY_SHIFT = 3.0;
constexpr double TM_OPT_PLY_DIVISOR = 250.0;
constexpr double TM_OPT_MAX_CLOCK = 0.2;  // of the clock
constexpr double TM_MAX_SCALE_CAP = 7.0;  // sudden death: max = min(cap, base + ply / 12)
constexpr double TM_MAX_SCALE_BASE = 4.0;
constexpr double TM_MAX_SCALE_PLY_DIVISOR = 12.0;
constexpr double TM_MTG_OPT_BASE = 0.8;  // movestogo: opt = (base + ply / 120) / mtg
constexpr double TM_MTG_OPT_PLY_DIVISOR = 120.0;
constexpr double TM_MTG_OPT_MAX_CLOCK = 0.8;
constexpr double TM_MTG_MAX_SCALE_CAP = 6.3;  // movestogo: max = min(cap, base + per-move * mtg)
constexpr double TM_MTG_MAX_SCALE_BASE = 1.5;
constexpr double TM_MTG_MAX_SCALE_PER_MOVE = 0.11;
constexpr double TM_MAX_TIME_CLOCK = 0.8;   // never more than this share of the clock
constexpr int TM_PONDER_BONUS_DIVISOR = 4;  // pondering aims 1/this longer
constexpr int TM_STOP_MARGIN_MS = 10;       // stop this early before the maximum
// Falling eval = (BASE + WEIGHT * (prev - best) + WEIGHT * (recent - best)) / DIVISOR, in [MIN, MAX].
constexpr int TM_FALLING_EVAL_BASE = 318;
constexpr int TM_FALLING_EVAL_WEIGHT = 6;
constexpr double TM_FALLING_EVAL_DIVISOR = 825.0;
constexpr double TM_FALLING_EVAL_MIN = 0.5;
constexpr double TM_FALLING_EVAL_MAX = 1.5;
constexpr int TM_STABLE_DEPTHS = 9;  // best move unchanged this long: time reduction
constexpr double TM_STABLE_REDUCTION = 1.92;
constexpr double TM_UNSTABLE_REDUCTION = 0.95;
constexpr double TM_REDUCTION_CARRY = 1.47;  // (carry + previous) / (SPREAD * current)
constexpr double TM_REDUCTION_SPREAD = 2.32;
constexpr double TM_DEEPEN_SHARE = 0.58;  // past this share of the budget, no deeper iteration
