// Specialised endgame knowledge: evaluation functions that replace the whole evaluation, and
// scaling functions that correct the endgame half, chosen by material (see material.h).
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

constexpr int ENDGAME_CODE_NB = 15;     // configurations identified by their material keys
constexpr int ENDGAME_FUNC_NB = 21;     // entry 0 empty, 1-10 evaluation, 11-20 scaling
constexpr int FIRST_SCALE_FUNC = 11;    // first scaling function of endgame_funcs
constexpr int SCALE_FACTOR_NONE = 255;  // a scaling function's "no opinion"

// Stronger side upper case, weaker side lower case; an empty text ends the list.
extern const char* const endgame_codes[ENDGAME_CODE_NB + 1];
extern uint64_t endgame_keys[ENDGAME_CODE_NB][2];  // [code][colour of the stronger side]

// An evaluation function returns a Value for the side to move; a scaling function returns a
// factor 0-128 for the stronger side's endgame half (64 = unchanged) or SCALE_FACTOR_NONE.
using EndgameFunc = Value (*)(const Position* pos, Color strongSide);
extern const EndgameFunc endgame_funcs[ENDGAME_FUNC_NB];

extern int PushToEdges[64];     // [square] drives the weak king to any edge
extern int PushToCorners[64];   // [square] drives it to a1 or h8
extern const int PushClose[8];  // [king distance] brings the kings together
extern const int PushAway[8];   // [distance] keeps a piece away

// Fills endgame_keys and the push tables; needs matKey and PieceToChar.
void endgames_init();

Value EvaluateKPK(const Position* pos, Color strongSide);
Value EvaluateKNNK(const Position* pos, Color strongSide);
Value EvaluateKNNKP(const Position* pos, Color strongSide);
Value EvaluateKBNK(const Position* pos, Color strongSide);
Value EvaluateKRKP(const Position* pos, Color strongSide);
Value EvaluateKRKB(const Position* pos, Color strongSide);
Value EvaluateKRKN(const Position* pos, Color strongSide);
Value EvaluateKQKP(const Position* pos, Color strongSide);
Value EvaluateKQKR(const Position* pos, Color strongSide);
Value EvaluateKXK(const Position* pos, Color strongSide);

Value ScaleKRPKR(const Position* pos, Color strongSide);
Value ScaleKRPKB(const Position* pos, Color strongSide);
Value ScaleKBPKB(const Position* pos, Color strongSide);
Value ScaleKBPKN(const Position* pos, Color strongSide);
Value ScaleKBPPKB(const Position* pos, Color strongSide);
Value ScaleKRPPKRP(const Position* pos, Color strongSide);
Value ScaleKBPsK(const Position* pos, Color strongSide);
Value ScaleKQKRPs(const Position* pos, Color strongSide);
Value ScaleKPsK(const Position* pos, Color strongSide);
Value ScaleKPKP(const Position* pos, Color strongSide);

// Maps a square so that the stronger side plays up the board with its pawn on files a-d.
inline Square endgame_normalize(const Position* pos, Color strongSide, Square sq) {
  if (file_of(square_of(pos, strongSide, PAWN)) >= FILE_E) sq ^= 7;
  return strongSide == WHITE ? sq : sq ^ 56;
}
