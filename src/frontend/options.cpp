#include "frontend/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book/polybook.h"
#include "nnue/nnue.h"
#include "search/history.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tablebases/tbprobe.h"

Settings settings, delayedSettings;

namespace {

// Heavy changes are only recorded here and applied by process_delayed_settings.
void on_threads(Option* o) { delayedSettings.numThreads = uint64_t(o->value); }
void on_hash_size(Option* o) { delayedSettings.ttSize = uint64_t(o->value); }
// A clear cannot run under a live search: it then waits for the next isready, ucinewgame or go.
void on_clear_hash(Option*) {
  if (!settings.ttSize) return;
  if (Threads.searching)
    delayedSettings.clearPending = true;
  else
    search_clear();
}
void on_tb_path(Option* o) { TB_init(o->text); }
void on_book_file(Option* o) { pb_init(&polybook, o->text); }
void on_book_file2(Option* o) { pb_init(&polybook2, o->text); }
void on_best_book_move(Option* o) { pb_set_best_book_move(o->value != 0); }
void on_book_depth(Option* o) { pb_set_book_depth(o->value); }
void on_large_pages(Option* o) { delayedSettings.largePages = o->value != 0; }
void on_numa(Option*) {}

const char* const optTypeStr[] = {"check", "spin", "button", "string", "combo"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

char* copy_text(std::string_view s, bool lower) {
  char* t = static_cast<char*>(std::malloc(s.size() + 1));
  for (size_t i = 0; i < s.size(); i++) t[i] = lower ? char(std::tolower(static_cast<unsigned char>(s[i]))) : s[i];
  t[s.size()] = 0;
  return t;
}

void replace_text(Option* o, char* text) {
  std::free(o->text);
  o->text = text;
}

}  // namespace

Option optionsMap[OPTION_COUNT + 1] = {
    {"Contempt", OPT_SPIN, 24, -100, 100, nullptr, nullptr, 0, nullptr},
    {"Analysis Contempt", OPT_COMBO, 0, 0, 0, "Off var Off var White var Black", nullptr, 0, nullptr},
    {"Threads", OPT_SPIN, 1, 1, 512, nullptr, on_threads, 0, nullptr},
    {"Hash", OPT_SPIN, 16, 1, 33554432, nullptr, on_hash_size, 0, nullptr},
    {"Clear Hash", OPT_BUTTON, 0, 0, 0, nullptr, on_clear_hash, 0, nullptr},
    {"Ponder", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"MultiPV", OPT_SPIN, 1, 1, 500, nullptr, nullptr, 0, nullptr},
    {"Skill Level", OPT_SPIN, 20, 0, 20, nullptr, nullptr, 0, nullptr},
    {"Move Overhead", OPT_SPIN, 10, 0, 5000, nullptr, nullptr, 0, nullptr},
    {"Slow Mover", OPT_SPIN, 100, 10, 1000, nullptr, nullptr, 0, nullptr},
    {"nodestime", OPT_SPIN, 0, 0, 10000, nullptr, nullptr, 0, nullptr},
    {"UCI_AnalyseMode", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UCI_Chess960", OPT_CHECK, 0, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UmbralPath", OPT_STRING, 0, 0, 0, "<empty>", on_tb_path, 0, nullptr},
    {"UmbralProbeDepth", OPT_SPIN, 1, 1, 100, nullptr, nullptr, 0, nullptr},
    {"Umbral50MoveRule", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr},
    {"UmbralProbeLimit", OPT_SPIN, 7, 0, 7, nullptr, nullptr, 0, nullptr},
    {"UmbralUseDTM", OPT_CHECK, 1, 0, 0, nullptr, nullptr, 0, nullptr},
    {"BookFile", OPT_STRING, 0, 0, 0, "<empty>", on_book_file, 0, nullptr},
    {"BookFile2", OPT_STRING, 0, 0, 0, "<empty>", on_book_file2, 0, nullptr},
    {"BestBookMove", OPT_CHECK, 1, 0, 0, nullptr, on_best_book_move, 0, nullptr},
    {"BookDepth", OPT_SPIN, 255, 1, 255, nullptr, on_book_depth, 0, nullptr},
    {"EvalFile", OPT_STRING, 0, 0, 0, NnueDefaultName, nullptr, 0, nullptr},
    {"Use NNUE", OPT_COMBO, 0, 0, 0, "Hybrid var Hybrid var Pure var Classical", nullptr, 0, nullptr},
    {"LargePages", OPT_CHECK, 1, 0, 0, nullptr, on_large_pages, 0, nullptr},
    {"NUMA", OPT_STRING, 0, 0, 0, "all", on_numa, 0, nullptr},
    {nullptr, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr},
};

void options_init() {
  optionsMap[OPTION_SKILL_LEVEL].type = OPT_HIDDEN;
  optionsMap[OPTION_NUMA].type = OPT_HIDDEN;
  for (Option* o = optionsMap; o->name; o++) {
    switch (o->type) {
      case OPT_CHECK:
      case OPT_SPIN: o->value = o->defaultValue; break;
      case OPT_STRING: replace_text(o, copy_text(o->defaultText, false)); break;
      case OPT_COMBO: {
        std::string_view d = o->defaultText;
        replace_text(o, copy_text(d.substr(0, d.find(" var")), true));
        break;
      }
      case OPT_HIDDEN: continue;
      default: break;
    }
    if (o->onChange) o->onChange(o);
  }
}

void options_free() {
  for (Option* o = optionsMap; o->name; o++) replace_text(o, nullptr);
}

void print_options() {
  for (const Option* o = optionsMap; o->name; o++) {
    if (o->type == OPT_HIDDEN) continue;
    std::printf("option name %s type %s", o->name, optTypeStr[o->type]);
    switch (o->type) {
      case OPT_STRING:
      case OPT_COMBO: std::printf(" default %s", o->defaultText); break;
      case OPT_SPIN: std::printf(" default %d min %d max %d", o->defaultValue, o->minValue, o->maxValue); break;
      case OPT_CHECK: std::printf(" default %s", o->defaultValue ? "true" : "false"); break;
      default: break;
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

bool option_set_by_name(std::string_view name, std::string_view value) {
  for (Option* o = optionsMap; o->name; o++) {
    if (o->type == OPT_HIDDEN || !equal_ignoring_case(o->name, name)) continue;
    switch (o->type) {
      case OPT_CHECK:
        if (value == "true")
          o->value = 1;
        else if (value == "false")
          o->value = 0;
        else
          return true;
        break;
      case OPT_SPIN: {
        std::string v(value);
        int n = std::atoi(v.c_str());
        if (n < o->minValue || n > o->maxValue) return true;
        o->value = n;
        break;
      }
      case OPT_STRING: replace_text(o, copy_text(value, false)); break;
      case OPT_COMBO: replace_text(o, copy_text(value, true)); break;
      default: break;
    }
    if (o->onChange) o->onChange(o);
    return true;
  }
  return false;
}

void setoption(char* args) {
  std::string_view text = args;
  size_t n = text.find("name");
  if (n == std::string_view::npos) {
    std::fprintf(stderr, "No such option: %s\n", "");
    return;
  }
  size_t nameStart = n + 4;
  while (nameStart < text.size() && is_blank(text[nameStart])) nameStart++;

  std::string_view name, value = "<empty>";
  size_t v = text.find("value", nameStart);
  if (v != std::string_view::npos) {
    size_t nameEnd = v;
    while (nameEnd > nameStart && is_blank(text[nameEnd - 1])) nameEnd--;
    name = text.substr(nameStart, nameEnd - nameStart);
    size_t valueStart = v + 5;
    while (valueStart < text.size() && is_blank(text[valueStart])) valueStart++;
    if (valueStart < text.size()) value = text.substr(valueStart);
  } else {
    name = text.substr(nameStart);
  }
  if (!option_set_by_name(name, value)) std::fprintf(stderr, "No such option: %.*s\n", int(name.size()), name.data());
}

int option_value(int row) { return optionsMap[row].value; }
const char* option_string_value(int row) { return optionsMap[row].text; }
const char* option_default_string_value(int row) { return optionsMap[row].defaultText; }

void process_delayed_settings() {
  if (delayedSettings.numThreads != settings.numThreads) {
    settings.numThreads = delayedSettings.numThreads;
    threads_set_number(int(settings.numThreads));
  }
  if (delayedSettings.largePages != settings.largePages || delayedSettings.ttSize != settings.ttSize) {
    tt_free();
    settings.largePages = delayedSettings.largePages;
    settings.ttSize = delayedSettings.ttSize;
    tt_allocate(settings.ttSize);
  }
  if (delayedSettings.clearPending) {
    delayedSettings.clearPending = false;
    search_clear();
  }
  nnue_init();
}
