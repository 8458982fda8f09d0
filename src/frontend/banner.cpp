// The start-up banner and the build description.
#include <cstdio>
#include <cstring>

#include "frontend/uci.h"

namespace {

const char* const Version = VELMAR_VERSION;
const char* const Author = "the Velmar developers";

}  // namespace

void print_engine_info(bool toUci) {
  std::printf("Velmar %s", Version);
  if (!*Version) {
    // The build date "Sep 11 2020" is shown as day, month, year: 110920.
    char date[] = __DATE__;
    char month[4] = {date[0], date[1], date[2], 0};
    // The offset of the month's name in the string, divided by three, gives its number: "Sep" is
    // found at 24, and 24 / 3 + 1 = 9.
    int m = int(
        (std::strstr("JanFebMarAprMayJunJulAugSepOctNovDec", month) - "JanFebMarAprMayJunJulAugSepOctNovDec") / 3 + 1);
    int day = 0, year = 0;
    // Reading starts after "Sep "; %d skips leading blanks, so a one-digit day, which __DATE__
    // pads with a space, is read too.
    std::sscanf(date + 4, "%d %d", &day, &year);
    std::printf("%02d%02d%02d", day, m, year % 100);
  }
  char credit[64];
  // For `uci` the leading newline ends the "id name" line that uci_loop began, so that the author
  // gets a line of its own.
  std::snprintf(credit, sizeof credit, "%s%s", toUci ? "\nid author " : " by ", Author);
  std::printf("%s%s%s%s\n", " 64", " BMI2", "", credit);
  std::fflush(stdout);
}

void print_compiler_info() {
#if defined(__clang__)
  std::printf("\nCompiled by clang %d.%d.%d on Linux\n", __clang_major__, __clang_minor__, __clang_patchlevel__);
#else
  std::printf("\nCompiled by g++ (GNUC) %d.%d.%d on Linux\n", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#endif
  std::printf("Compilation settings include: 64bit BMI2 AVX2 SSE41 SSSE3 SSE2 POPCNT\n");
  std::printf("__VERSION__ macro expands to: %s\n\n", __VERSION__);
  std::fflush(stdout);
}
