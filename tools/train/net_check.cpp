// velmar-netcheck NET RECORDS: the engine's integer network output for every training record in RECORDS,
// one number per line, so the trainer can compare its floating-point model with the exported file.
#include <cstdio>
#include <vector>

#include "board/position_alloc.h"
#include "frontend/startup.h"
#include "nnue/nnue.h"
#include "tools/datagen/training_record.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmar-netcheck NET.nnue RECORDS.bin\n");
    return 2;
  }
  init_static_tables();
  if (!nnue_load_file(argv[1])) {
    std::fprintf(stderr, "%s is not a usable network file\n", argv[1]);
    return 1;
  }
  FILE* f = std::fopen(argv[2], "rb");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  PositionPtr pos(position_new(4, 256));
  TrainingRecord r;
  char fen[128];
  while (std::fread(&r, sizeof r, 1, f) == 1) {
    record_fen(r, fen);
    pos->state = pos->stateStack + 1;
    pos->stateStack[0].accumulatorComputed = false;
    pos_set(pos.get(), fen, false);
    pos->state->accumulatorComputed = false;
    std::printf("%d\n", nnue_evaluate(pos.get()));
  }
  std::fclose(f);
  return 0;
}
