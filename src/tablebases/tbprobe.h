// Endgame tablebases: registration of the table files, WDL, DTZ and DTM probes, root-move ranking
// and mate lines.
#pragma once

#include "board/position.h"
#include "board/root_moves.h"

// Largest piece count of any registered table, and of any with a DTM file (0 when none).
extern int TB_MaxCardinality, TB_MaxCardinalityDTM;
// Set by the search driver for one search: probe limits, the fifty-move rule, root ranking done.
extern int TB_Cardinality, TB_CardinalityDTM, TB_ProbeDepth;
extern bool TB_UseRule50, TB_RootInTB;

// (Re)builds the registry from a ':'-separated directory list; "" or "<empty>" registers nothing.
void TB_init(const char* path);
// Unmaps every loaded file and frees its decoders; the next probe loads again.
void TB_release();
// Process exit: releases everything the registry holds.
void TB_free();

// Win/draw/loss of the side to move: -2 loss, -1 blessed loss, 0 draw, 1 cursed win, 2 win.
// success: 0 no answer, 1 from the table, 2 decided by a capture. The position has no castling
// rights and at most TB_MaxCardinality pieces.
int TB_probe_wdl(Position* pos, int* success);
// Distance in plies to the next zeroing move, signed like the WDL value, 100 more for cursed wins
// and blessed losses; 0 for draws.
int TB_probe_dtz(Position* pos, int* success);

// Distance to mate as a search value from the side to move's view, regardless of the fifty-move
// rule: VALUE_MATE - plies for a win, plies - VALUE_MATE for a loss. wdl is the position's WDL
// value (positive: won, else lost; never called for draws). Success as for WDL, 0 also when the
// tables contradict each other (a won position with no move into a lost one).
Value TB_probe_dtm(Position* pos, int wdl, int* success);
// The two halves of TB_probe_dtm, success preset to 1 by the caller: a won position's fastest mate
// through its moves into lost positions (-VALUE_INFINITE when none is found), a lost position's
// slowest defence, from its captures and the stored value.
Value probe_dtm_win(Position* pos, int* success);
Value probe_dtm_loss(Position* pos, int* success);

// The stored values of the position itself (no capture search), and the capture-only search that
// corrects them; exposed for the wrappers' tests. The DTM value counts the moves until a lost side
// to move is mated.
int probe_wdl_table(Position* pos, int* success);
int probe_dtz_table(Position* pos, int wdl, int* success);
int probe_dtm_table(Position* pos, int* success);
int probe_ab(Position* pos, int alpha, int beta, int* success);

// Longest distance to mate, in moves, a table may store: a longer one would make a mate score
// that could pass for an evaluation, so only a damaged file holds one.
constexpr int TB_MAX_DTM = (VALUE_MATE - VALUE_KNOWN_WIN) / 2;

// Rank and score every root move by DTZ (fifty-move rule aware) or by WDL alone. False when some
// move could not be probed. The fifty-move rule counts as TB_UseRule50 says.
bool TB_root_probe_dtz(Position* pos, RootMoves* rm);
bool TB_root_probe_wdl(Position* pos, RootMoves* rm);

// Refines the ranking of the winning and losing root moves by their distance to mate; every
// move's rank and score change only when all of them could be probed (true).
bool TB_root_probe_dtm(Position* pos, RootMoves* rm);
// Extends the PV of a root move with a mate score by the fastest mate (for the losing side, the
// slowest defence) the DTM tables give, up to MAX_PLY moves. Leaves the position as it was.
void TB_expand_mate(Position* pos, RootMove* move);

// The rank of a root move whose distance to zeroing from the root is v (signed like its result),
// with the root's fifty-move counter and repetition flag: clean wins 1000, clean losses -1000, results
// the fifty-move rule may spoil in between. The score shown for a rank: ranks beyond +-bound (900
// with the fifty-move rule, 1 without) are tablebase wins or losses, others small values.
int tb_dtz_rank(int v, int cnt50, bool rep);
Value tb_rank_score(int rank, int bound);

// Tables indexed by WDL + 2.
constexpr int WdlToDtz[5] = {-1, -101, 0, 101, 1};
