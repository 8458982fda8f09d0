// The engine's evaluations of training records, for the trainer.
//   velmar-netcheck NET RECORDS         one line per record: the integer network output and the classical
//                                       evaluation (side to move's view, contempt 0)
//   velmar-netcheck --classical RECORDS OUT
//                                       the classical evaluation of every record as signed 16-bit integers
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/position.h"
#include "eval/evaluate.h"
#include "frontend/startup.h"
#include "nnue/nnue.h"
#include "search/threads.h"
#include "tools/datagen/training_record.h"

namespace {

// Sets a search thread's position (it brings the material and pawn tables) to the record's board.
void set_record(Position* pos, const TrainingRecord& r) {
  char fen[128];
  record_fen(r, fen);
  pos->state = pos->stateStack + 1;
  pos->stateStack[0].accumulatorComputed = false;
  pos_set(pos, fen, false);
  pos->state->accumulatorComputed = false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool classicalOnly = argc == 4 && !std::strcmp(argv[1], "--classical");
  if (argc != 3 && !classicalOnly) {
    std::fprintf(stderr, "usage: velmar-netcheck NET.nnue RECORDS.bin\n       velmar-netcheck --classical RECORDS.bin OUT\n");
    return 2;
  }
  init_static_tables();
  if (!classicalOnly && !nnue_load_file(argv[1])) {
    std::fprintf(stderr, "%s is not a usable network file\n", argv[1]);
    return 1;
  }
  FILE* f = std::fopen(argv[2], "rb");
  FILE* out = classicalOnly ? std::fopen(argv[3], "wb") : stdout;
  if (!f || !out) {
    std::fprintf(stderr, "cannot read %s or write the output\n", argv[2]);
    return 1;
  }
  threads_init();
  Position* pos = Threads.pos[0];
  pos->contemptScore = 0;
  TrainingRecord r;
  while (std::fread(&r, sizeof r, 1, f) == 1) {
    set_record(pos, r);
    const Value classical = evaluate_classical(pos);
    if (classicalOnly) {
      const int16_t v = int16_t(classical);
      std::fwrite(&v, sizeof v, 1, out);
    } else {
      std::printf("%d %d\n", nnue_evaluate(pos), classical);
    }
  }
  std::fclose(f);
  const bool ok = !classicalOnly || std::fclose(out) == 0;
  threads_exit();
  return ok ? 0 : 1;
}
