/*
 * Turns setoption text into checked values in optionsMap and passes each change on to the engine.
 * option_set_by_name finds the row, stores the value, copies it to a row that shares it and runs
 * the handler. The handlers for threads, hash size and large pages only write delayedSettings;
 * process_delayed_settings later compares that with settings and does the work. options_init has
 * to come first, because it installs the handlers and gives the string and combo rows the heap
 * copies that replace_text and options_free release.
 */
#include "frontend/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/notation.h"
#include "board/out_of_memory.h"
#include "book/polybook.h"
#include "frontend/debug_log.h"
#include "frontend/uci_text.h"
#include "nnue/nnue.h"
#include "search/history.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tablebases/tbprobe.h"

namespace {

// Heavy changes are only recorded here and applied by process_delayed_settings.
void on_threads(Option* o) { delayedSettings.numThreads = uint64_t(o->value); }
void on_hash_size(Option* o) { delayedSettings.ttSize = uint64_t(o->value); }
// A clear cannot run under a live search: it then waits for the next isready, ucinewgame or go.
void on_clear_hash(Option*) {
  // Size 0 means that no table is in force yet, as when options_init runs the handlers, so there
  // is nothing to clear.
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
void on_debug_log_file(Option* o) { debug_log_open(o->text); }

// What the front end does when a row changes; rows without one are only read.
constexpr struct {
  OptionRow row;
  void (*onChange)(Option*);
} Handlers[] = {
    {OPTION_THREADS, on_threads},
    {OPTION_HASH, on_hash_size},
    {OPTION_CLEAR_HASH, on_clear_hash},
    {OPTION_UMBRAL_PATH, on_tb_path},
    {OPTION_BOOK_FILE, on_book_file},
    {OPTION_BOOK_FILE2, on_book_file2},
    {OPTION_BEST_BOOK_MOVE, on_best_book_move},
    {OPTION_BOOK_DEPTH, on_book_depth},
    {OPTION_LARGE_PAGES, on_large_pages},
    {OPTION_DEBUG_LOG_FILE, on_debug_log_file},
    {OPTION_NUMA, on_numa},
};

// Indexed by a row's type, so the order has to follow the OPT_ values. Hidden rows have no word
// here; print_options skips them before the lookup.
const char* const optTypeStr[] = {"check", "spin", "button", "string", "combo"};

// The casts to unsigned char matter: tolower is undefined for a negative char, which a non-ASCII
// byte can be.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Returns a malloc'd copy that the caller owns. The extra byte is for the terminating zero, which
// a string_view does not promise.
char* copy_text(std::string_view s, bool lower) {
  char* t = static_cast<char*>(std::malloc(s.size() + 1));
  for (size_t i = 0; i < s.size(); i++) t[i] = lower ? char(std::tolower(static_cast<unsigned char>(s[i]))) : s[i];
  t[s.size()] = 0;
  return t;
}

// Takes ownership of text, which must come from malloc or be null. Callers build the new copy
// before the call, so the old text is still alive while it is read.
void replace_text(Option* o, char* text) {
  std::free(o->text);
  o->text = text;
}

}  // namespace

void options_init() {
  // Handlers go in before the loop below, which already calls them with the defaults.
  for (const auto& h : Handlers) optionsMap[h.row].onChange = h.onChange;
  // Hidden rows are neither listed nor settable, and the loop's continue leaves their value alone
  // and their handler uncalled.
  optionsMap[OPTION_SKILL_LEVEL].type = OPT_HIDDEN;
  optionsMap[OPTION_NUMA].type = OPT_HIDDEN;
  for (Option* o = optionsMap; o->name; o++) {
    switch (o->type) {
      case OPT_CHECK:
      case OPT_SPIN: o->value = o->defaultValue; break;
      case OPT_STRING: replace_text(o, copy_text(o->defaultText, false)); break;
      case OPT_COMBO: {
        std::string_view d = o->defaultText;
        // Only the part before the first " var" is the default: "Off var Off var White" is cut at
        // 3 and stored as "off". Without a " var", find gives npos and the whole text is taken.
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
  // Each row is left with a null text, so a second call frees nothing twice.
  for (Option* o = optionsMap; o->name; o++) replace_text(o, nullptr);
}

void print_options() {
  for (const Option* o = optionsMap; o->name; o++) {
    if (o->type == OPT_HIDDEN) continue;
    std::printf("option name %s type %s", o->name, optTypeStr[o->type]);
    switch (o->type) {
      case OPT_STRING:
      // A combo's defaultText already holds its " var" list, so this one print gives the default
      // and the choices.
      case OPT_COMBO: std::printf(" default %s", o->defaultText); break;
      case OPT_SPIN: std::printf(" default %d min %d max %d", o->defaultValue, o->minValue, o->maxValue); break;
      case OPT_CHECK: std::printf(" default %s", o->defaultValue ? "true" : "false"); break;
      default: break;
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

namespace {

// The var list of a combo row, without its leading default: "Off var Off var White" gives Off, White.
bool combo_lists(const Option* o, std::string_view value) {
  std::string_view list = o->defaultText;
  // In "Off var Off var White" the matches are at 3 and 11, so the choices start at 8 and 16. Each
  // ends at the next blank or at the end of the text, so a choice cannot contain a blank.
  for (size_t at = list.find(" var "); at != std::string_view::npos; at = list.find(" var ", at + 1)) {
    std::string_view choice = list.substr(at + 5);
    choice = choice.substr(0, choice.find(' '));
    if (equal_ignoring_case(choice, value)) return true;
  }
  return false;
}

std::string combo_choices(const Option* o) {
  std::string list = o->defaultText, out;
  for (size_t at = list.find(" var "); at != std::string::npos; at = list.find(" var ", at + 1)) {
    std::string choice = list.substr(at + 5);
    out += (out.empty() ? "" : ", ") + choice.substr(0, choice.find(' '));
  }
  return out;
}

// A value the row cannot take is refused with one line that says what stays.
void refuse(const Option* o, std::string_view value, const std::string& why) {
  std::string stays;
  switch (o->type) {
    case OPT_CHECK: stays = o->value ? "true" : "false"; break;
    case OPT_SPIN: stays = std::to_string(o->value); break;
    default: stays = o->text ? o->text : ""; break;
  }
  std::printf("info string %s: value \"%s\" refused (%s); it stays %s\n", o->name, printable_text(value).c_str(),
              why.c_str(), printable_text(stays).c_str());
  std::fflush(stdout);
}

// Stores a checked value into the row; false (after saying why) when the row cannot take it.
bool store_value(Option* o, std::string_view value) {
  // The row is written only after its check has passed, so a refused value leaves the old one
  // whole.
  switch (o->type) {
    case OPT_CHECK:
      if (value != "true" && value != "false") {
        refuse(o, value, "not true or false");
        return false;
      }
      o->value = value == "true";
      return true;
    case OPT_SPIN: {
      int64_t n;
      if (!parse_integer(value, &n)) {
        refuse(o, value, "not a whole number");
        return false;
      }
      // The comparison is made in 64 bits, before the cast, so narrowing an accepted number to int
      // loses nothing.
      if (n < o->minValue || n > o->maxValue) {
        refuse(o, value, "outside " + std::to_string(o->minValue) + ".." + std::to_string(o->maxValue));
        return false;
      }
      o->value = int(n);
      return true;
    }
    case OPT_STRING: replace_text(o, copy_text(value, false)); return true;
    case OPT_COMBO:
      if (!combo_lists(o, value)) {
        refuse(o, value, "not one of " + combo_choices(o));
        return false;
      }
      // Any case is accepted but lower case is stored, as in options_init: "WHITE" becomes
      // "white", and readers meet one spelling.
      replace_text(o, copy_text(value, true));
      return true;
    // A button has no value to check; true lets its handler run.
    default: return true;
  }
}

}  // namespace

// False means only that no visible row has this name. A refused value also returns true, since
// refuse has already told the user and setoption must not add "No such option".
bool option_set_by_name(std::string_view name, std::string_view value) {
  for (Option* o = optionsMap; o->name; o++) {
    if (o->type == OPT_HIDDEN || !equal_ignoring_case(o->name, name)) continue;
    if (!store_value(o, value)) return true;
    // A row and its second name hold one value; the handler belongs to the first.
    const int row = int(o - optionsMap);
    for (Option* r = optionsMap; r->name; r++) {
      // Sharing is followed both ways. If row 7 has shares 3, setting 7 updates 3 and setting 3
      // updates 7; a negative shares matches no index.
      if (r == o || (r->shares != row && int(r - optionsMap) != o->shares)) continue;
      r->value = o->value;
      // Each row needs a copy of its own, because each frees its text separately.
      if (o->text) replace_text(r, copy_text(o->text, false));
    }
    // This comes after the loop, so that the owner already holds the new value when its handler
    // reads it.
    Option* owner = o->shares >= 0 ? &optionsMap[o->shares] : o;
    if (owner->onChange) owner->onChange(owner);
    return true;
  }
  return false;
}

void setoption(char* args) {
  std::string_view text = args;
  // For "name Hash value 64" nameStart moves from 4 to 5 and "value" is found at 10; trimming the
  // blank before it leaves "Hash", and the value starts at 16.
  size_t n = text.find("name");
  if (n == std::string_view::npos) {
    std::fprintf(stderr, "No such option: %s\n", "");
    return;
  }
  size_t nameStart = n + 4;
  while (nameStart < text.size() && is_blank(text[nameStart])) nameStart++;

  // This stands when the value is missing or blank; debug_log_open, for one, takes "<empty>" as a
  // request to close the log.
  std::string_view name, value = "<empty>";
  size_t v = text.find("value", nameStart);
  if (v != std::string_view::npos) {
    size_t nameEnd = v;
    while (nameEnd > nameStart && is_blank(text[nameEnd - 1])) nameEnd--;
    name = text.substr(nameStart, nameEnd - nameStart);
    size_t valueStart = v + 5;
    while (valueStart < text.size() && is_blank(text[valueStart])) valueStart++;
    size_t valueEnd = text.size();
    while (valueEnd > valueStart && is_blank(text[valueEnd - 1])) valueEnd--;
    if (valueStart < valueEnd) value = text.substr(valueStart, valueEnd - valueStart);
  } else {
    name = text.substr(nameStart);
  }
  // The name is a view into the longer argument text, so its length has to be given to printf.
  if (!option_set_by_name(name, value)) std::fprintf(stderr, "No such option: %.*s\n", int(name.size()), name.data());
}

namespace {

// A table the machine cannot map is not fatal while there is another: the table in force stays, or
// without one the largest of the halved sizes that maps. Only a failure at 1 MiB ends the process.
// The Hash option then shows the size in force, so the wish is not retried.
void apply_table_settings() {
  const uint64_t wanted = delayedSettings.ttSize;
  // Kept so that a failed allocation can put the flag back along with the table that stays.
  const bool oldLargePages = settings.largePages;
  const bool hadTable = TT.table != nullptr;
  uint64_t size = wanted;
  settings.largePages = delayedSettings.largePages;
  while (!tt_allocate(size)) {
    if (hadTable) {
      settings.largePages = oldLargePages;
      size = settings.ttSize;
      std::printf("info string Hash: %llu MiB could not be allocated; the %llu MiB table stays\n",
                  (unsigned long long)wanted, (unsigned long long)size);
      break;
    }
    if (size == 1) {
      out_of_memory("%lluMB for transposition table", (unsigned long long)size);
    }
    // Integer halving reaches exactly 1 from any larger size, for example 100, 50, 25, 12, 6, 3,
    // 1, so the test above ends the loop.
    size /= 2;
  }
  if (!hadTable && size != wanted)
    std::printf("info string Hash: %llu MiB could not be allocated; using %llu MiB\n", (unsigned long long)wanted,
                (unsigned long long)size);
  std::fflush(stdout);
  settings.ttSize = delayedSettings.ttSize = size;
  delayedSettings.largePages = settings.largePages;
  if (size != wanted) optionsMap[OPTION_HASH].value = int(size);
}

}  // namespace

// No search may be running here: `go` and `ucinewgame` end it first, and `isready` skips the call
// while one is busy. A pending clear comes after the thread and table changes, so it works on the
// new ones.
void process_delayed_settings() {
  if (delayedSettings.numThreads != settings.numThreads) {
    settings.numThreads = delayedSettings.numThreads;
    threads_set_number(int(settings.numThreads));
  }
  if (delayedSettings.largePages != settings.largePages || delayedSettings.ttSize != settings.ttSize)
    apply_table_settings();
  if (delayedSettings.clearPending) {
    // The flag is reset so that one request gives one clear.
    delayedSettings.clearPending = false;
    search_clear();
  }
  // Runs on every call, even when no delayed setting differs, so changes to the two network
  // options, which have no handler here, are picked up.
  network_init_from_options();
}

void network_init_from_options() {
  nnue_init(option_string_value(OPTION_USE_NNUE), option_string_value(OPTION_EVAL_FILE));
}
