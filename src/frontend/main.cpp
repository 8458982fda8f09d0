// Velmar: start-up, the command loop, shutdown.
#include <cstring>

#include "book/polybook.h"
#include "frontend/debug_log.h"
#include "frontend/options.h"
#include "frontend/startup.h"
#include "frontend/uci.h"
#include "search/history.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tablebases/tbprobe.h"

int main(int argc, char** argv) {
  debug_log_install();
  // `velmar --version` prints the banner once, as its answer.
  if (!(argc == 2 && !std::strcmp(argv[1], "--version"))) print_engine_info(false);
  init_static_tables();
  threads_init();
  options_init();
  search_clear();

  uci_loop(argc, argv);

  threads_exit();
  TB_free();
  options_free();
  tt_free();
  pb_free();
  return 0;
}
