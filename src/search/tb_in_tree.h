// The tablebase probe at a node of the search: a WDL result that decides the node is stored in the
// table and returned, and the DTM tables give its exact mate distance where they reach.
#pragma once

#include "board/bitboard.h"
#include "search/node.h"
#include "tablebases/tbprobe.h"

// Result of the tablebase probe inside the tree.
struct TbProbe {
  bool cutoff;  // return `value` at once
  Value value;
  bool win, loss;  // continue the search with this knowledge (PV)
};

// The tables cover the node: few enough pieces (at the limit only from the probe depth on), no
// castling rights, a fresh fifty-move counter. Checked at every node, so kept inline.
inline bool tablebase_probe_applies(const Position* pos, Depth depth) {
  const int pieceCount = popcount(pieces(pos));
  return TB_Cardinality && pieceCount <= TB_Cardinality && (pieceCount < TB_Cardinality || depth >= TB_ProbeDepth) &&
         !pos->state->halfmoveClock && !pos->state->castlingRights;
}

// The probe of a node the tables cover; alpha is the node's current bound.
TbProbe tablebase_probe(Position* pos, PlyState* ss, const NodeTT tt, Value alpha, const NodeFacts n);
