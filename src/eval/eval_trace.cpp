// The `eval` command's breakdown of the classical evaluation.
#include "eval/eval_trace.h"

#include <cstdio>
#include <memory>

#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "nnue/nnue.h"

namespace {

// Runs the classical evaluation with its terms recorded and prints them as a table, followed by
// the classical, network and final values. Both evaluations work on temporary material and pawn
// tables that a scope guard puts into the position and takes out again. The evaluators answer for
// the side to move, so values are turned to White's side before printing. The names below are
// indexed by EvalTerm and must keep its order.
const char* const TermNames[TERM_NB] = {"Material",     "Imbalance", "Pawns",    "Knights",     "Bishops",
                                        "Rooks",        "Queens",    "Mobility", "King safety", "Threats",
                                        "Passed pawns", "Space",     "Contempt", "Winnable"};

// Material and pawn tables of the trace alone, swapped into the position while it is evaluated.
struct PrivateTables {
  // The trailing () zeroes the entries, so their key is 0 and a probe with a non-zero key refills
  // them.
  std::unique_ptr<MaterialEntry[]> material{new MaterialEntry[MATERIAL_TABLE_SIZE]()};
  std::unique_ptr<PawnEntry[]> pawns{new PawnEntry[PAWN_TABLE_SIZE]()};
};

// Restores the saved pointers on scope exit. Declare it after its PrivateTables: destruction runs
// in reverse, so the position stops pointing at the arrays before they are freed.
class TableSwap {
 public:
  TableSwap(Position* pos, PrivateTables* t) : pos_(pos), material_(pos->materialTable), pawns_(pos->pawnTable) {
    pos->materialTable = t->material.get();
    pos->pawnTable = t->pawns.get();
  }
  ~TableSwap() {
    pos_->materialTable = material_;
    pos_->pawnTable = pawns_;
  }
  TableSwap(const TableSwap&) = delete;
  TableSwap& operator=(const TableSwap&) = delete;

 private:
  Position* pos_;
  MaterialEntry* material_;
  PawnEntry* pawns_;
};

double pawns_of(Value v) { return double(v) / PawnValueEg; }

void print_score(Score s) { std::printf(" %6.2f %6.2f ", pawns_of(mg_value(s)), pawns_of(eg_value(s))); }

}  // namespace

const char* eval_term_name(EvalTerm t) { return TermNames[t]; }

Value eval_trace(Position* pos, EvalTrace* trace) {
  PrivateTables tables;
  TableSwap swap(pos, &tables);
  return evaluate_classical_trace(pos, trace);
}

void print_eval(Position* pos) {
  // The accumulator may stem from a network loaded before the one in memory.
  pos->state->accumulatorComputed = false;
  EvalTrace t;
  eval_trace(pos, &t);

  // The full evaluation, on private tables as well; the node counter is left as it is.
  Value full;
  {
    PrivateTables tables;
    TableSwap swap(pos, &tables);
    full = evaluate(pos);
  }
  // With Black to move, a value of 50 for the mover becomes -50 here.
  const Value fullWhite = stm(pos) == WHITE ? full : -full;

  if (t.evalIndex) {
    std::printf("Specialised endgame evaluation (function %d)\n", t.evalIndex);
  } else {
    std::printf("     Term      |    White      |    Black      |    Total\n");
    std::printf("               |   MG     EG   |   MG     EG   |   MG     EG\n");
    std::printf(" --------------+---------------+---------------+---------------\n");
    for (int i = 0; i < TERM_NB; ++i) {
      std::printf(" %13s |", TermNames[i]);
      if (!t.computed[i]) {
        std::printf("      ----     |      ----     |      ----\n");
        continue;
      }
      if (t.hasParts[i]) {
        print_score(t.part[i][WHITE]);
        std::printf("|");
        print_score(t.part[i][BLACK]);
      } else {
        std::printf("      ----     |      ----     ");
      }
      std::printf("|");
      print_score(t.total[i]);
      std::printf("\n");
    }
    std::printf(" --------------+---------------+---------------+---------------\n");
    std::printf(" %13s |               |               |", "Total");
    // Taken before the scale factor and tempo, so it need not match the classical value printed
    // below.
    print_score(t.finalScore);
    std::printf("\n\n");
    if (t.lazyExit) std::printf("Lazy exit after stage %d: the remaining terms were skipped\n", t.lazyExit);
    std::printf("Phase: %d\nScale factor: %d\n", t.phase, t.scaleFactor);
  }
  std::printf("Classical evaluation: %+.2f (%d, White's point of view)\n", pawns_of(t.whiteValue), t.whiteValue);
  if (nnue_loaded()) {
    // Asked only with a network loaded, since network_value otherwise falls back to the classical
    // value.
    const Value network = network_value(pos);
    const Value networkWhite = stm(pos) == WHITE ? network : -network;
    std::printf("NNUE evaluation: %+.2f (%d, White's point of view)\n", pawns_of(networkWhite), networkWhite);
    const HybridRule rule = hybrid_rule(pos);
    // Shows the hybrid mode's choice whatever useNNUE is set to. The balanced limit grows with the
    // fifty-move counter: classical values under 150 pass at 0, under 300 at 16.
    const bool useNetwork =
        rule == HYBRID_NETWORK || (rule == HYBRID_CLASSICAL_UNLESS_BALANCED && hybrid_balanced(pos, t.classical));
    std::printf("Hybrid mode uses: %s\n", useNetwork ? "NNUE" : "Classical");
  } else {
    std::printf("NNUE evaluation: none (no network in memory)\n");
  }
  // Includes the fifty-move damping, so at a counter of 50 it is half the chosen evaluator's
  // value.
  std::printf("Final evaluation: %+.2f (%d, White's point of view)\n", pawns_of(fullWhite), fullWhite);
  std::fflush(stdout);
}
