// Test helpers for the evaluation: positions with their own material and pawn tables, colour flips.
#pragma once

#include <memory>
#include <string>

#include "../support.h"
#include "eval/material.h"
#include "eval/pawns.h"

// A position set from a FEN with freshly zeroed material and pawn tables attached.
struct EvalPosition {
  PositionPtr pos;
  std::unique_ptr<MaterialEntry[]> materialTable;
  std::unique_ptr<PawnEntry[]> pawnTable;

  explicit EvalPosition(const std::string& fen, bool chess960 = false);
  Position* operator->() const { return pos.get(); }
  Position* get() const { return pos.get(); }
};

// The FEN of the colour-flipped position: board mirrored top to bottom, colours, side to move,
// castling rights and en-passant square exchanged.
std::string flip_fen(const std::string& fen);

// The FEN part (first six fields at most) of a perft-suite line "epd <fen>" or "fen <fen>", or "".
std::string suite_fen(const std::string& line);
