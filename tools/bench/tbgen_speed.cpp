// Table generation speed: the time to solve each material of three and four pieces (its
// dependencies solved before it and not counted), and to write and compress its two files.
//
// Usage: tbgen_speed [threads] [MATERIAL...]   (default: all cores, every 3- and 4-piece material)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "frontend/startup.h"
#include "solver.h"
#include "table_writer.h"

namespace {

// Each pairing of non-king pieces stands here once, so KQvKR is listed and KRvKQ is not.
const char* const Materials[] = {"KQvK",  "KRvK",  "KBvK",  "KNvK",  "KPvK",  "KQvKQ", "KQvKR", "KQvKB", "KQvKN",
                                 "KQvKP", "KRvKR", "KRvKB", "KRvKN", "KRvKP", "KBvKB", "KBvKN", "KBvKP", "KNvKN",
                                 "KNvKP", "KPvKP", "KQQvK", "KQRvK", "KQBvK", "KQNvK", "KQPvK", "KRRvK", "KRBvK",
                                 "KRNvK", "KRPvK", "KBBvK", "KBNvK", "KBPvK", "KNNvK", "KNPvK", "KPPvK"};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  init_static_tables();
  const int threads = argc > 1 ? std::atoi(argv[1]) : int(std::thread::hardware_concurrency());
  // Materials start at the second argument, so a thread count has to come before them. With fewer
  // than two arguments both iterators are equal, the list is empty and the default list replaces
  // it.
  std::vector<std::string> names(argv + std::min(argc, 2), argv + argc);
  if (names.empty()) names.assign(std::begin(Materials), std::end(Materials));
  // hardware_concurrency() may return 0 when the count is unknown, and atoi gives 0 for text
  // without a number; either way the pool gets one thread.
  WorkPool pool(std::max(1, threads));
  // Outlives the loop, so each solve and each write is handed the same set as the rounds before.
  TableSet set;
  std::printf("%-8s %12s %9s %9s %10s %10s\n", "material", "positions", "solve s", "write s", "rtbw bytes",
              "rtbm bytes");
  double solveTotal = 0, writeTotal = 0;
  for (const std::string& name : solve_order(names)) {
    Material m;
    std::string error;
    if (!material_parse(name, &m, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const Table* t = solve_material(m, &set, &pool, false);
    uint64_t positions = 0;
    // The comparison adds 0 or 1, so V_INVALID entries are left out of the count.
    for (uint16_t v : t->dtm) positions += v != V_INVALID;
    // Started after the count above, so that scan is not charged to writing. One interval spans
    // both the WDL and the DTM file.
    const auto w0 = std::chrono::steady_clock::now();
    WriteReport report;
    const std::string wdl = table_file_bytes(*t, set, TB_WDL, DtmVariant::Smallest, &pool, &report);
    const std::string dtm = table_file_bytes(*t, set, TB_DTM, DtmVariant::Smallest, &pool, &report);
    const double write = seconds_since(w0);
    solveTotal += t->seconds;
    writeTotal += write;
    std::printf("%-8s %12llu %9.2f %9.2f %10zu %10zu\n", name.c_str(), (unsigned long long)positions, t->seconds, write,
                wdl.size(), dtm.size());
    // Shows each row as soon as its material is done, even through a pipe.
    std::fflush(stdout);
  }
  std::printf("total: solve %.2f s, write %.2f s, %d threads\n", solveTotal, writeTotal, pool.threads());
  return 0;
}
