// The tuned numbers of the classical evaluation's king danger and endgame scale factor.
#pragma once

#include "board/types.h"

// ---- King danger: a sum of attack features, turned into a penalty once it passes KD_MIN ----
// Safe checks by piece type, one square or several.
constexpr int KD_SAFE_CHECK[7][2] = {  // [piece type][more than one square]
    {0, 0}, {0, 0}, {792, 1283}, {645, 967}, {1084, 1897}, {772, 1119}, {0, 0}};
constexpr int KD_ADJACENT_ATTACK = 69;    // per attack on a square next to the king
constexpr int KD_WEAK_ZONE_SQUARE = 185;  // per weak square in the king zone
constexpr int KD_UNSAFE_CHECK = 148;      // per square an unsafe check could come from
constexpr int KD_BLOCKER = 98;            // per piece pinned to or shielding the king
constexpr int KD_FLANK_ATTACK_NUM = 3;    // flank attacks count squared, times 3 / 8
constexpr int KD_FLANK_ATTACK_DEN = 8;
constexpr int KD_NO_QUEEN = 873;         // relief when the attacker has no queen
constexpr int KD_KNIGHT_DEFENDER = 100;  // relief from a knight guarding the king
constexpr int KD_SHELTER_NUM = 6;        // the shelter's middlegame value counts 6 / 8
constexpr int KD_SHELTER_DEN = 8;
constexpr int KD_FLANK_DEFENSE = 4;  // relief per defended flank square
constexpr int KD_OFFSET = 37;
constexpr int KD_MIN = 100;          // below this the danger costs nothing
constexpr int KD_MG_DIVISOR = 4096;  // penalty (danger^2 / this, danger / KD_EG_DIVISOR)
constexpr int KD_EG_DIVISOR = 16;

// ---- Scale factor of the side ahead, out of SF_NORMAL ----
constexpr int SF_NORMAL = 64;
// Opposite-coloured bishops alone: base + per passed pawn of the strong side.
constexpr int SF_OCB_ALONE_BASE = 18;
constexpr int SF_OCB_ALONE_PER_PASSER = 4;
// Opposite-coloured bishops with other pieces: base + per piece of the strong side.
constexpr int SF_OCB_PIECES_BASE = 22;
constexpr int SF_OCB_PIECES_PER_PIECE = 3;
constexpr int SF_ROOK_ONE_FLANK = 36;  // rook ending, pawns on one flank, defending king in touch
// A lone queen against minor pieces: base + per defending minor.
constexpr int SF_QUEEN_VS_MINORS_BASE = 37;
constexpr int SF_QUEEN_VS_MINORS_PER_MINOR = 3;
// Otherwise: base + per pawn of the strong side, at most SF_NORMAL.
constexpr int SF_PAWNS_BASE = 36;
constexpr int SF_PAWNS_PER_PAWN = 7;
static_assert(SF_PAWNS_BASE + 4 * SF_PAWNS_PER_PAWN >= SF_NORMAL, "four pawns restore the normal scale");

// ---- Interpolation ----
constexpr int PHASE_FULL = 128;  // the material phase of a full middlegame
constexpr int VALUE_GRAIN = 16;  // the classical value is rounded down to multiples of this
