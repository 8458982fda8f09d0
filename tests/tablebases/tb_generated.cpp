#include "tb_generated.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../file_lock.h"

namespace {

// Every material of three and four pieces, as the registry names them (used when the generator is built).
[[maybe_unused]] const char* const Materials =
    "KQvK KRvK KBvK KNvK KPvK "
    "KQvKQ KQvKR KQvKB KQvKN KQvKP KRvKR KRvKB KRvKN KRvKP KBvKB KBvKN KBvKP KNvKN KNvKP KPvKP "
    "KQQvK KQRvK KQBvK KQNvK KQPvK KRRvK KRBvK KRNvK KRPvK KBBvK KBNvK KBPvK KNNvK KNPvK KPPvK";

}  // namespace

std::string generated_tb_dir(std::string* why, bool* failed) {
  *failed = false;
  // A folder another build made (CI's checking builds reuse the release build's tables).
  if (const char* given = std::getenv("VELMAR_GENERATED_TB"); given && *given) {
    struct stat st;
    if (stat((std::string(given) + "/KQvK.rtbm").c_str(), &st) == 0) return given;
    *why = std::string("VELMAR_GENERATED_TB names no generated tables: ") + given;
    *failed = true;
    return "";
  }
#ifndef VELMAR_TBGEN_BINARY
  *why = "velmar-tbgen is not built; skipping";
  return "";
#else
  const std::string generator = VELMAR_TBGEN_BINARY;
  struct stat st;
  if (stat(generator.c_str(), &st) != 0) {
    *why = generator + " not found";
    *failed = true;
    return "";
  }
  // A new build of the generator makes the tables again.
  const std::string base = std::filesystem::path(generator).parent_path().string() + "/generated-tb";
  const std::string dir = base + "/tables";
  const std::string stamp =
      dir + "/.made-by-" + std::to_string(st.st_mtim.tv_sec) + "-" + std::to_string(st.st_size);
  std::filesystem::create_directories(base);
  FileLock lock(base + "/.lock");
  if (stat(stamp.c_str(), &st) == 0) return dir;

  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string log = base + "/tbgen.log";
  // The tests check the tables themselves; the generator's own check of each file is skipped.
  const std::string cmd = "'" + generator + "' --no-check --out '" + dir + "' " + Materials + " > '" + log + "' 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    *why = "velmar-tbgen failed, see " + log;
    *failed = true;
    return "";
  }
  std::ofstream(stamp) << "complete\n";
  return dir;
#endif
}

int run_tbgen(const std::string& args) {
#ifndef VELMAR_TBGEN_BINARY
  (void)args;
  return -1;
#else
  const int status = std::system(("'" + std::string(VELMAR_TBGEN_BINARY) + "' " + args + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
