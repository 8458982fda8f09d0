// velmar-tbgen: solves endgame materials by retrograde analysis and writes the engine's table files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frontend/startup.h"
#include "self_check.h"
#include "solver.h"
#include "table_writer.h"
#include "tablebases/tb_file.h"
#include "tablebases/tbprobe.h"

namespace {

const char* const Usage =
    "Usage: velmar-tbgen --out DIR [options] MATERIAL...\n"
    "\n"
    "Solves every position of each material by retrograde analysis and writes DIR/MATERIAL.rtbw\n"
    "(win/draw/loss under the fifty-move rule, cursed wins and blessed losses included) and\n"
    "DIR/MATERIAL.rtbm (distance to mate for both sides to move). Materials are named as table\n"
    "files are, for example KQvKR or KRPvK. The materials that captures and promotions lead to are\n"
    "solved first and written too, so DIR becomes a usable table set.\n"
    "\n"
    "Options:\n"
    "  --out DIR         folder for the table files (created if missing); required\n"
    "  --threads N       worker threads (default: all cores)\n"
    "  --dtm-maps MODE   value maps of the .rtbm files: auto (the smaller file, default),\n"
    "                    loss-only (stored distances, no maps) or mapped (distances through maps)\n"
    "  --check MODE      how each written file is checked with the engine's probes: all (default:\n"
    "                    the WDL probe of every position and the DTM probe of every won and lost\n"
    "                    position), stored (the DTM probe of the lost positions only, whose\n"
    "                    distances the .rtbm file stores; much faster for large materials) or none\n"
    "  --no-check        the same as --check none\n"
    "  --compare DIR     also probe every position with the .rtbw files of another table set in DIR\n"
    "                    and count the positions where its win/draw/loss differs\n"
    "  --quiet           no progress on standard error\n"
    "  --help            this text\n"
    "\n"
    "Exit status: 0 when every table was written and checked, 1 on a bad argument, 2 on a failure.\n";

// TB_init reports what it found on standard output; the generator keeps that quiet.
void tb_init_silently(const std::string& dir) {
  // Empties what the generator has already printed, which would otherwise go to /dev/null with the
  // rest.
  std::fflush(stdout);
  // Keeps the real standard output open under another descriptor while descriptor 1 points
  // elsewhere. The switch holds for the whole process, so nothing else may print meanwhile.
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  TB_init(dir.c_str());
  // TB_init's text may still sit in the stdio buffer; it must be flushed before descriptor 1 is
  // restored, or it would appear after all.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Reads all arguments before any solving, so a misspelt material at the end of the list costs no
// work. Then each material in dependency order is solved, written, probed back and, if asked,
// compared with another table set. A failed write ends the run at once, while a failed self-check
// only sets the exit status and the remaining materials still run.
int main(int argc, char** argv) {
  std::string out, compare;
  int threads = int(std::thread::hardware_concurrency());
  bool check = true, progress = true;
  CheckWhat checkWhat = CheckWhat::All;
  DtmVariant variant = DtmVariant::Smallest;
  std::vector<std::string> names;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value. It advances the loop's own i, so the value is
    // not read again as an option or a material.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), Usage);
        std::exit(1);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (a == "--out") {
      out = value();
    } else if (a == "--threads") {
      threads = std::atoi(value().c_str());
      // atoi gives 0 for text that is no number, so this range test rejects that too.
      if (threads < 1 || threads > 1024) {
        std::fprintf(stderr, "--threads takes 1 to 1024\n");
        return 1;
      }
    } else if (a == "--dtm-maps") {
      const std::string v = value();
      if (v == "auto")
        variant = DtmVariant::Smallest;
      else if (v == "loss-only")
        variant = DtmVariant::LossOnly;
      else if (v == "mapped")
        variant = DtmVariant::Mapped;
      else {
        std::fprintf(stderr, "--dtm-maps takes auto, loss-only or mapped\n");
        return 1;
      }
    } else if (a == "--compare") {
      compare = value();
    } else if (a == "--check") {
      const std::string v = value();
      // Later options override earlier ones: --no-check followed by --check all checks again.
      check = v != "none";
      if (v == "all")
        checkWhat = CheckWhat::All;
      else if (v == "stored")
        checkWhat = CheckWhat::Stored;
      else if (v != "none") {
        std::fprintf(stderr, "--check takes all, stored or none\n");
        return 1;
      }
    } else if (a == "--no-check") {
      check = false;
    } else if (a == "--quiet") {
      progress = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), Usage);
      return 1;
    } else {
      Material m;
      std::string error;
      if (!material_parse(a, &m, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      // The canonical name is kept, so KRvKQ on the command line is solved and written as KQvKR.
      names.push_back(m.name);
    }
  }
  if (out.empty() || names.empty()) {
    std::fputs(Usage, stderr);
    return 1;
  }
  // The result is not looked at, since the folder may exist already; the stat below decides
  // whether it is usable. Only the last path component is created, so the parent must exist.
  mkdir(out.c_str(), 0777);
  struct stat st;
  if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "cannot use %s as the output folder\n", out.c_str());
    return 2;
  }

  init_static_tables();
  WorkPool pool(threads);
  // One set serves the whole run. solve_order places what captures and promotions lead to ahead of
  // each material, so those tables are solved by the time they are needed.
  TableSet set;
  int status = 0;
  for (const std::string& name : solve_order(names)) {
    Material m;
    std::string error;
    // The name comes out of solve_order, which parsed it successfully, so the result needs no test
    // here.
    material_parse(name, &m, &error);
    const Table* t = solve_material(m, &set, &pool, progress);
    WriteReport w;
    const auto t0 = std::chrono::steady_clock::now();
    if (!write_table_files(*t, set, out, variant, &pool, &w, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    // Taken before the check starts, so the figure covers writing alone; solving time comes from
    // the table itself.
    const double writeSeconds = seconds_since(t0);
    uint64_t cursed = 0, blessed = 0;
    int longest = 0;
    for (size_t i = 0; i < t->dtm.size(); i++) {
      cursed += t->wdl[i] == WDL_CURSED_WIN;
      blessed += t->wdl[i] == WDL_BLESSED_LOSS;
      // Draws and unused indices carry no distance, so only decided values count. The maximum
      // stays 0 when the material has none.
      if (v_decided(t->dtm[i])) longest = std::max(longest, v_plies(t->dtm[i]));
    }
    // Leaves the line open: the check and the comparison append their results to it, and the
    // newline at the end of the loop body closes it.
    std::printf(
        "%s: solved in %.2f s, longest mate %d plies, %llu cursed wins, %llu blessed losses; written in %.2f s: "
        "%s.rtbw %llu bytes, %s.rtbm %llu bytes (%s)",
        name.c_str(), t->seconds, longest, (unsigned long long)cursed, (unsigned long long)blessed, writeSeconds, name.c_str(),
        (unsigned long long)w.bytes[0], name.c_str(), (unsigned long long)w.bytes[1],
        w.dtmLossOnly ? "loss-only" : "mapped");
    if (check) {
      const auto t1 = std::chrono::steady_clock::now();
      // Has to run again for each material: the folder has gained new files since the last call,
      // and a comparison may have pointed the probes at the other folder.
      tb_init_silently(out);
      const CheckReport r = check_table_files(*t, &pool, checkWhat);
      std::printf("; checked in %.2f s: %llu WDL and %llu DTM probes", seconds_since(t1),
                  (unsigned long long)r.wdlPositions, (unsigned long long)r.dtmPositions);
      if (r.wdlWrong || r.dtmWrong) {
        std::printf("\n");
        std::fprintf(stderr,
                     "%s: self-check failed: %llu of %llu WDL probes and %llu of %llu DTM probes disagree with the "
                     "solved values; first: %s\n",
                     name.c_str(), (unsigned long long)r.wdlWrong, (unsigned long long)r.wdlPositions,
                     (unsigned long long)r.dtmWrong, (unsigned long long)r.dtmPositions, r.firstWrong.c_str());
        // Status 2 sticks, because later materials that pass never reset it.
        status = 2;
      }
    }
    struct stat other;
    // Looks for the .rtbw file under the canonical name. A set that lacks it is noted in the
    // report and does not count as a failure.
    if (!compare.empty() && stat((compare + "/" + name + tbSuffix[TB_WDL]).c_str(), &other) != 0) {
      std::printf("; not in %s", compare.c_str());
    } else if (!compare.empty()) {
      tb_init_silently(compare);
      // Only win/draw/loss is compared, so the other set needs no .rtbm files. Differences are
      // reported without touching the exit status.
      const CheckReport r = check_table_files(*t, &pool, CheckWhat::WdlOnly);
      std::printf("; %s: %llu of %llu positions differ", compare.c_str(), (unsigned long long)r.wdlWrong,
                  (unsigned long long)r.wdlPositions);
      if (r.wdlWrong) std::printf(", first: %s", r.firstWrong.c_str());
    }
    std::printf("\n");
    // Shows each material's line as soon as it is finished, even when the output goes to a pipe or
    // file, where it would otherwise stay buffered.
    std::fflush(stdout);
  }
  // With checking off and no comparison folder TB_init was never called, so there is nothing to
  // release.
  if (check || !compare.empty()) TB_free();
  return status;
}
