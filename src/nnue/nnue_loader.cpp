// Loading the network named by EvalFile: from disk through a read-only mapping, or the embedded copy.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "nnue/nnue.h"

#ifndef VELMAR_NET_URL
#define VELMAR_NET_URL ""
#endif

int useNNUE = 0;

namespace {

// The path of the network in memory (the EvalFile text it was loaded for); empty before the first load.
std::optional<std::string> loadedFile;
bool networkInMemory = false;

// A whole file mapped read-only for the time of one load.
class NetMapping {
 public:
  explicit NetMapping(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) {
        madvise(p, size_t(st.st_size), MADV_RANDOM);
        data_ = static_cast<const uint8_t*>(p);
        mapped_ = size_t(st.st_size);
        // A file that changed size while being mapped is not trusted.
        size_ = fstat(fd, &st) == 0 && size_t(st.st_size) == mapped_ ? mapped_ : 0;
      }
    }
    close(fd);
  }
  ~NetMapping() {
    if (data_) munmap(const_cast<uint8_t*>(data_), mapped_);
  }
  NetMapping(const NetMapping&) = delete;
  NetMapping& operator=(const NetMapping&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t mapped_ = 0, size_ = 0;
};

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string executable_folder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  std::string_view exe(buf, size_t(n));
  size_t slash = exe.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(exe.substr(0, slash + 1));
}

// The default name is looked for in the working directory, then beside the executable, and is
// otherwise the network built into the program. A build without one has no network by default.
bool load_default() {
  if (!nnue_embedded_data()) {
    networkInMemory = false;
    return true;
  }
  if (is_regular_file(NnueDefaultName)) return nnue_load_file(NnueDefaultName);
  const std::string besideExe = executable_folder() + NnueDefaultName;
  if (is_regular_file(besideExe)) return nnue_load_file(besideExe.c_str());
  return nnue_load_memory(nnue_embedded_data(), nnue_embedded_size());
}

[[noreturn]] void fail_to_load(const char* path) {
  flockfile(stdout);
  std::printf("info string ERROR: The network file %s was not loaded successfully.\n", path);
  std::printf("info string ERROR: The default net can be downloaded from:\n");
  if (*VELMAR_NET_URL)
    std::printf("info string ERROR: %s/api/nn/%s\n", VELMAR_NET_URL, NnueDefaultName);
  else if (nnue_embedded_data())
    std::printf("info string ERROR: nets/%s in the Velmar source repository\n", NnueDefaultName);
  else
    std::printf("info string ERROR: nets/ in the Velmar source repository (this build carries no network)\n");
  std::fflush(stdout);
  funlockfile(stdout);
  std::exit(1);
}

}  // namespace

bool nnue_loaded() { return networkInMemory; }

bool nnue_load_memory(const uint8_t* data, size_t size) {
  if (!verify_net(data, size)) return false;
  init_weights(data);
  networkInMemory = true;
  loadedFile.reset();  // nnue_init names the network it loads; any other load is no EvalFile's
  return true;
}

bool nnue_load_file(const char* path) {
  NetMapping map(path);
  return nnue_load_memory(map.data(), map.size());
}

void nnue_init(std::string_view mode, const char* path) {
  useNNUE = mode == "classical" ? 2 : mode == "pure" ? 1 : 0;

  if (loadedFile && *loadedFile == path) return;
  loadedFile.reset();
  const bool ok = !std::strcmp(path, NnueDefaultName) ? load_default() : nnue_load_file(path);
  if (!ok) fail_to_load(path);
  loadedFile = path;
}
