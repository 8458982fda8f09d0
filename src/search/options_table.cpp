/*
 * Defines the UCI options table, the two settings records and the lookups that index the table by
 * OptionRow. The table starts with only defaults and bounds: current values are 0 and texts null
 * until set at run time. The lookups do not check the row number.
 */
#include "search/options_table.h"

#include "nnue/nnue.h"

// Static storage zeroes both, so the sizes start at the 0 that means not yet applied.
Settings settings, delayedSettings;

// Row order must match OptionRow: OPTION_HASH is 3, so Hash must stay the fourth row. A combo's
// defaultText gives the default first, then each choice after "var". Rows that omit the last field
// get shares = -1, while SyzygyPath points to row 14, UmbralPath.
Option optionsMap[OPTION_COUNT + 1] = {
    {"Contempt", OPT_SPIN, 24, -100, 100, nullptr, nullptr, 0, nullptr},
    {"Analysis Contempt", OPT_COMBO, 0, 0, 0, "Off var Off var White var Black", nullptr, 0, nullptr},
    {"Threads", OPT_SPIN, 1, 1, 512, nullptr, nullptr, 0, nullptr},
    {"Hash", OPT_SPIN, 16, 1, 33554432, nullptr, nullptr, 0, nullptr},
    {"Clear Hash", OPT_BUTTON, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"Ponder", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"MultiPV", OPT_SPIN, 1, 1, 500, nullptr, nullptr, 0, nullptr},
    {"Skill Level", OPT_SPIN, 20, 0, 20, nullptr, nullptr, 0, nullptr},
    {"Move Overhead", OPT_SPIN, 10, 0, 5000, nullptr, nullptr, 0, nullptr},
    {"Slow Mover", OPT_SPIN, 100, 10, 1000, nullptr, nullptr, 0, nullptr},
    {"nodestime", OPT_SPIN, 0, 0, 10000, nullptr, nullptr, 0, nullptr},
    {"UCI_AnalyseMode", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UCI_Chess960", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UCI_ShowWDL", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UmbralPath", OPT_STRING, 0, 0, 0, "<empty>", nullptr, 0, nullptr},
    {"UmbralProbeDepth", OPT_SPIN, 1, 1, 100, nullptr, nullptr, 0, nullptr},
    {"Umbral50MoveRule", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UmbralProbeLimit", OPT_SPIN, 7, 0, 7, nullptr, nullptr, 0, nullptr},
    {"UmbralUseDTM", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr},
    // The names GUIs and match managers use for tables of this kind.
    {"SyzygyPath", OPT_STRING, 0, 0, 0, "<empty>", nullptr, 0, nullptr, OPTION_UMBRAL_PATH},
    {"SyzygyProbeDepth", OPT_SPIN, 1, 1, 100, nullptr, nullptr, 0, nullptr, OPTION_UMBRAL_PROBE_DEPTH},
    {"Syzygy50MoveRule", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr, OPTION_UMBRAL_50_MOVE_RULE},
    {"SyzygyProbeLimit", OPT_SPIN, 7, 0, 7, nullptr, nullptr, 0, nullptr, OPTION_UMBRAL_PROBE_LIMIT},
    {"BookFile", OPT_STRING, 0, 0, 0, "<empty>", nullptr, 0, nullptr},
    {"BookFile2", OPT_STRING, 0, 0, 0, "<empty>", nullptr, 0, nullptr},
    {"BestBookMove", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr},
    {"BookDepth", OPT_SPIN, 255, 1, 255, nullptr, nullptr, 0, nullptr},
    {"EvalFile", OPT_STRING, 0, 0, 0, NnueDefaultName, nullptr, 0, nullptr},
    {"Use NNUE", OPT_COMBO, 0, 0, 0, "Hybrid var Hybrid var Pure var Classical", nullptr, 0, nullptr},
    {"LargePages", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr},
    {"Debug Log File", OPT_STRING, 0, 0, 0, "<empty>", nullptr, 0, nullptr},
    {"NUMA", OPT_STRING, 0, 0, 0, "all", nullptr, 0, nullptr},
    {nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, -1},
};

// Reads the current value, not defaultValue: Threads gives 0, not 1, until it is set.
int option_value(int row) { return optionsMap[row].value; }
// Hands out the row's own buffer, so callers must not free it; null until a text is set.
const char* option_string_value(int row) { return optionsMap[row].text; }
// For a combo this is the whole string, choices included.
const char* option_default_string_value(int row) { return optionsMap[row].defaultText; }
