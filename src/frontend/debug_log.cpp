#include "frontend/debug_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "board/notation.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

std::mutex logLock;
std::unique_ptr<FILE, FileCloser> logFile;  // under logLock
bool outputAtLineStart = true;              // under logLock

// Appends text to the log, each line led by the marker; the log is flushed so that it survives a crash.
void log_text(const char* marker, const char* text, size_t size, bool* atLineStart) {
  for (size_t i = 0; i < size; i++) {
    if (*atLineStart) std::fputs(marker, logFile.get());
    std::fputc(text[i], logFile.get());
    *atLineStart = text[i] == '\n';
  }
  std::fflush(logFile.get());
}

ssize_t write_output(void*, const char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  std::lock_guard<std::mutex> lock(logLock);
  if (logFile) log_text(">> ", buf, done, &outputAtLineStart);
  return done ? ssize_t(done) : -1;
}

}  // namespace

void debug_log_install() {
  cookie_io_functions_t io = {nullptr, write_output, nullptr, nullptr};
  FILE* out = fopencookie(nullptr, "w", io);
  if (!out) return;
  // As the standard stream would be: by lines on a terminal, in blocks (flushed by every reply) else.
  std::setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  std::fflush(stdout);
  stdout = out;
}

void debug_log_open(const char* path) {
  const bool off = !*path || !std::strcmp(path, "<empty>");
  FILE* f = off ? nullptr : std::fopen(path, "a");
  const int error = errno;
  {
    std::lock_guard<std::mutex> lock(logLock);
    logFile.reset(f);
    outputAtLineStart = true;
  }
  if (!off && !f) {
    std::printf("info string Debug Log File: %s cannot be opened for writing (%s); no log is kept\n",
                printable_text(path).c_str(), std::strerror(error));
    std::fflush(stdout);
  }
}

void debug_log_input(std::string_view line) {
  std::lock_guard<std::mutex> lock(logLock);
  if (!logFile) return;
  bool atLineStart = true;
  log_text("<< ", line.data(), line.size(), &atLineStart);
  log_text("<< ", "\n", 1, &atLineStart);
}
