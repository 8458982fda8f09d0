/*
 * A local flag, set before the initialisers run, lets only the first call build the tables.
 */
#include "frontend/startup.h"

#include "board/bitboard.h"
#include "board/psqt.h"
#include "board/zobrist.h"
#include "eval/bitbase.h"
#include "eval/endgame.h"

void init_static_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  psqt_init();
  bitboards_init();
  zob_init();
  bitbases_init();
  endgames_init();
}
