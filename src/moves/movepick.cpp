#include "moves/movepick.h"

#include <algorithm>

#include "board/psqt.h"
#include "moves/movegen.h"
#include "moves/params.h"

// Start of the node's list: the end of the previous ply's.
static ScoredMove* list_start(const Position* pos) { return (pos->state - 1)->moveListEnd; }

bool mp_has_room(const Position* pos) { return list_start(pos) + MAX_MOVES <= pos->moveBuffer + pos->moveBufferSize; }

void mp_init_main(Position* pos, Move ttMove, Depth depth) {
  PlyState* ss = pos->state;
  Square prevSq = to_sq((ss - 1)->currentMove);
  ss->depth = depth;
  ss->mpPly = ss->ply;
  ss->countermove = pos->counterMoves[piece_on(pos, prevSq)][prevSq];
  ss->mpKillers[0] = ss->killers[0];
  ss->mpKillers[1] = ss->killers[1];
  ss->ttMove = ttMove;
  ss->stage = uint8_t((ss->checkers ? EVASION_TT : MAIN_TT) + !(ttMove && is_pseudo_legal(pos, ttMove)));
}

void mp_init_qsearch(Position* pos, Move ttMove, Depth depth) {
  PlyState* ss = pos->state;
  ss->ttMove = ttMove;
  ss->depth = depth;
  ss->recaptureSquare = uint8_t(to_sq((ss - 1)->currentMove));
  bool useTT =
      ttMove && is_pseudo_legal(pos, ttMove) && (depth > DEPTH_QS_RECAPTURES || to_sq(ttMove) == ss->recaptureSquare);
  ss->stage = uint8_t((ss->checkers ? EVASION_TT : QSEARCH_TT) + !useTT);
}

void mp_init_probcut(Position* pos, Move ttMove, Value threshold) {
  PlyState* ss = pos->state;
  ss->threshold = threshold;
  ss->ttMove = ttMove;
  bool useTT = ttMove && is_pseudo_legal(pos, ttMove) && is_capture(pos, ttMove) && see_test(pos, ttMove, threshold);
  ss->stage = uint8_t(PROBCUT_TT + !useTT);
}

// Captures: the victim first (MVV), the capture history breaks ties between similar victims.
static void score_captures(const Position* pos, ScoredMove* begin, ScoredMove* end) {
  for (ScoredMove* m = begin; m < end; m++) {
    Square to = to_sq(m->move);
    Piece victim = piece_on(pos, to);
    m->value = CAPTURE_VICTIM_WEIGHT * PieceValue[MG][victim] +
               pos->captureHistory[moved_piece(pos, m->move)][to][type_of(victim)];
  }
}

// Quiets: butterfly and continuation history, with the low-ply history near the root.
static void score_quiets(const Position* pos, ScoredMove* begin, ScoredMove* end) {
  const PlyState* ss = pos->state;
  Color us = stm(pos);
  const PieceSquareStats& c1 = *(ss - 1)->contTable;
  const PieceSquareStats& c2 = *(ss - 2)->contTable;
  const PieceSquareStats& c4 = *(ss - 4)->contTable;
  const PieceSquareStats& c6 = *(ss - 6)->contTable;
  int lowPlyWeight = ss->mpPly < LOW_PLY_PLIES ? std::min(ss->depth / LOW_PLY_DEPTH_DIVISOR, LOW_PLY_MAX_WEIGHT) : 0;
  for (ScoredMove* m = begin; m < end; m++) {
    Piece pc = moved_piece(pos, m->move);
    Square to = to_sq(m->move);
    int ft = from_to(m->move);
    m->value = pos->butterflyHistory[us][ft] + NEAR_CMH_WEIGHT * (c1[pc][to] + c2[pc][to] + c4[pc][to]) + c6[pc][to];
    if (lowPlyWeight) m->value += lowPlyWeight * pos->earlyPlyHistory[ss->mpPly][ft];
  }
}

// Evasions: every capture (victim first, then the cheaper attacker) before every quiet move.
static void score_evasions(const Position* pos, ScoredMove* begin, ScoredMove* end) {
  const PlyState* ss = pos->state;
  Color us = stm(pos);
  const PieceSquareStats& c1 = *(ss - 1)->contTable;
  for (ScoredMove* m = begin; m < end; m++) {
    Piece pc = moved_piece(pos, m->move);
    Square to = to_sq(m->move);
    if (is_capture(pos, m->move))
      m->value = PieceValue[MG][piece_on(pos, to)] - type_of(pc);
    else
      m->value = pos->butterflyHistory[us][from_to(m->move)] + c1[pc][to] - EVASION_QUIET_OFFSET;
  }
}

// Sorts the entries of at least `limit` to the front in descending order; equal values keep
// their generation order and entries below the limit stay behind, unsorted.
static void partial_insertion_sort(ScoredMove* begin, ScoredMove* end, int limit) {
  for (ScoredMove *sortedEnd = begin, *p = begin + 1; p < end; p++)
    if (p->value >= limit) {
      ScoredMove held = *p, *q;
      *p = *++sortedEnd;
      for (q = sortedEnd; q != begin && (q - 1)->value < held.value; q--) *q = *(q - 1);
      *q = held;
    }
}

// Moves the best remaining entry to cur and returns it; the first of equal values wins.
static Move pick_best(PlyState* ss) {
  ScoredMove* best = ss->cur;
  for (ScoredMove* m = ss->cur + 1; m < ss->moveListEnd; m++)
    if (m->value > best->value) best = m;
  std::swap(*best, *ss->cur);
  return (ss->cur++)->move;
}

// Generates one category from `start` when the buffer has room for a whole node there.
static ScoredMove* generate_into(const Position* pos, ScoredMove* start,
                                 ScoredMove* (*generate)(const Position*, ScoredMove*)) {
  return mp_has_room(pos) ? generate(pos, start) : start;
}

static bool is_refutation(const Position* pos, const PlyState* ss, Move m) {
  return m && m != ss->ttMove && is_pseudo_legal(pos, m) && !is_capture(pos, m);
}

Move next_move(Position* pos, bool skipQuiets) {
  PlyState* ss = pos->state;
  ScoredMove* start = list_start(pos);
  Move move;

  for (;;) switch (ss->stage) {
      // The TT move costs no generation; children start their lists where ours would.
      case MAIN_TT:
      case EVASION_TT:
      case QSEARCH_TT:
      case PROBCUT_TT:
        ss->moveListEnd = start;
        ss->stage++;
        return ss->ttMove;

      case CAPTURE_INIT:
      case QCAPTURE_INIT:
      case PROBCUT_INIT:
        ss->cur = ss->endBadCaptures = start;
        ss->moveListEnd = generate_into(pos, start, generate_captures);
        score_captures(pos, ss->cur, ss->moveListEnd);
        ss->stage++;
        break;

      // Captures that do not lose material by exchange; the others wait until after the quiets,
      // stored over the already consumed part of the list.
      case GOOD_CAPTURE:
        while (ss->cur < ss->moveListEnd) {
          move = pick_best(ss);
          if (move == ss->ttMove) continue;
          if (see_test(pos, move, -GOOD_CAPTURE_SEE_PER_1024 * (ss->cur - 1)->value / 1024)) return move;
          (ss->endBadCaptures++)->move = move;
        }
        ss->stage = SECOND_KILLER;
        move = ss->mpKillers[0];
        if (is_refutation(pos, ss, move)) return move;
        break;

      case SECOND_KILLER:
        ss->stage++;
        move = ss->mpKillers[1];
        if (is_refutation(pos, ss, move)) return move;
        break;

      case COUNTER_MOVE:
        ss->stage++;
        move = ss->countermove;
        if (is_refutation(pos, ss, move) && move != ss->mpKillers[0] && move != ss->mpKillers[1]) return move;
        break;

      // Quiets go after the bad captures; only those above a depth-dependent limit are sorted.
      case QUIET_INIT:
        if (!skipQuiets) {
          ss->cur = ss->endBadCaptures;
          ss->moveListEnd = generate_into(pos, ss->cur, generate_quiets);
          score_quiets(pos, ss->cur, ss->moveListEnd);
          partial_insertion_sort(ss->cur, ss->moveListEnd, -QUIET_SORT_LIMIT_PER_DEPTH * ss->depth);
        }
        ss->stage++;
        break;

      case QUIET:
        if (!skipQuiets)
          while (ss->cur < ss->moveListEnd) {
            move = (ss->cur++)->move;
            if (move != ss->ttMove && move != ss->mpKillers[0] && move != ss->mpKillers[1] && move != ss->countermove)
              return move;
          }
        ss->stage++;
        ss->cur = start;
        break;

      case BAD_CAPTURE:
        if (ss->cur < ss->endBadCaptures) return (ss->cur++)->move;
        return MOVE_NONE;

      case EVASION_INIT:
        ss->cur = start;
        ss->moveListEnd = generate_into(pos, start, generate_evasions);
        score_evasions(pos, ss->cur, ss->moveListEnd);
        ss->stage++;
        break;

      case EVASION:
        while (ss->cur < ss->moveListEnd) {
          move = pick_best(ss);
          if (move != ss->ttMove) return move;
        }
        return MOVE_NONE;

      // Deep in quiescence only recaptures on the square of the last move remain.
      case QCAPTURE:
        while (ss->cur < ss->moveListEnd) {
          move = pick_best(ss);
          if (move != ss->ttMove && (ss->depth > DEPTH_QS_RECAPTURES || to_sq(move) == ss->recaptureSquare))
            return move;
        }
        if (ss->depth < DEPTH_QS_CHECKS) return MOVE_NONE;
        ss->cur = start;
        ss->moveListEnd = generate_into(pos, start, generate_quiet_checks);
        ss->stage++;
        break;

      case QCHECK:
        while (ss->cur < ss->moveListEnd) {
          move = (ss->cur++)->move;
          if (move != ss->ttMove) return move;
        }
        return MOVE_NONE;

      case PROBCUT:
        while (ss->cur < ss->moveListEnd) {
          move = pick_best(ss);
          if (move != ss->ttMove && see_test(pos, move, ss->threshold)) return move;
        }
        return MOVE_NONE;

      default: return MOVE_NONE;
    }
}
