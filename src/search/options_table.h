// The UCI options table with its lookups, and the settings whose application is delayed until
// isready/ucinewgame/go.
#pragma once

#include <cstdint>

enum OptionType { OPT_CHECK = 0, OPT_SPIN = 1, OPT_BUTTON = 2, OPT_STRING = 3, OPT_COMBO = 4, OPT_HIDDEN = 5 };

// Row numbers of optionsMap.
enum OptionRow {
  OPTION_CONTEMPT,
  OPTION_ANALYSIS_CONTEMPT,
  OPTION_THREADS,
  OPTION_HASH,
  OPTION_CLEAR_HASH,
  OPTION_PONDER,
  OPTION_MULTIPV,
  OPTION_SKILL_LEVEL,
  OPTION_MOVE_OVERHEAD,
  OPTION_SLOW_MOVER,
  OPTION_NODESTIME,
  OPTION_ANALYSE_MODE,
  OPTION_CHESS960,
  OPTION_SHOW_WDL,
  OPTION_UMBRAL_PATH,
  OPTION_UMBRAL_PROBE_DEPTH,
  OPTION_UMBRAL_50_MOVE_RULE,
  OPTION_UMBRAL_PROBE_LIMIT,
  OPTION_UMBRAL_USE_DTM,
  OPTION_SYZYGY_PATH,
  OPTION_SYZYGY_PROBE_DEPTH,
  OPTION_SYZYGY_50_MOVE_RULE,
  OPTION_SYZYGY_PROBE_LIMIT,
  OPTION_BOOK_FILE,
  OPTION_BOOK_FILE2,
  OPTION_BEST_BOOK_MOVE,
  OPTION_BOOK_DEPTH,
  OPTION_EVAL_FILE,
  OPTION_USE_NNUE,
  OPTION_LARGE_PAGES,
  OPTION_DEBUG_LOG_FILE,
  OPTION_NUMA,
  OPTION_COUNT
};

struct Option {
  const char* name;
  int type;
  int defaultValue;
  int minValue, maxValue;
  const char* defaultText;
  void (*onChange)(Option*);
  int value;
  char* text;  // owned
  // The row whose value this one shares (a second name for it), or -1: setting either sets both,
  // and the shared row's handler runs.
  int shares = -1;
};

struct Settings {
  uint64_t ttSize;      // MiB; 0 until the first table exists
  uint64_t numThreads;  // 0 until first applied
  bool largePages;
  bool clearPending;  // a search_clear was asked for before the table existed
};

// Ends in a row without a name. The rows carry no handler until options_init installs the command
// loop's.
extern Option optionsMap[OPTION_COUNT + 1];
extern Settings settings, delayedSettings;

int option_value(int row);
const char* option_string_value(int row);
const char* option_default_string_value(int row);
