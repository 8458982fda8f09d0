// The engine binary as a child process with pipes on its standard input and output, for tests
// that talk to it while it searches, with time limits on every answer.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

class Engine {
 public:
  Engine() {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      close(in[1]);
      close(out[0]);
      execl(VELMAR_BINARY, VELMAR_BINARY, nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toEngine = in[1];
    fromEngine = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~Engine() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(toEngine);
    close(fromEngine);
  }
  void send(const std::string& line) {
    std::string l = line + "\n";
    ssize_t n = write(toEngine, l.data(), l.size());
    (void)n;
  }
  // The next line within timeoutMs, or "<timeout>" / "<eof>".
  std::string line(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      size_t nl = buffer.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        transcript += l + "\n";
        return l;
      }
      const int left = int(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0) return "<timeout>";
      pollfd p{fromEngine, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(fromEngine, chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buffer.append(chunk, size_t(n));
    }
  }
  // Reads until a line starts with prefix; returns it, or "<timeout>" / "<eof>".
  std::string until(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      const int left = int(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      std::string l = line(std::max(left, 0));
      if (l == "<timeout>" || l == "<eof>" || l.rfind(prefix, 0) == 0) return l;
    }
  }
  // Whether a bestmove arrives within timeoutMs (consuming lines up to it).
  bool bestmove_within(int timeoutMs, std::string* got = nullptr) {
    std::string l = until("bestmove", timeoutMs);
    if (got) *got = l;
    return l.rfind("bestmove", 0) == 0;
  }
  int wait_exit(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }
  void start() {
    send("uci");
    ASSERT_EQ(until("uciok", 10000), "uciok");
    send("isready");
    ASSERT_EQ(until("readyok", 10000), "readyok");
  }

  pid_t pid = -1;
  bool exited = false;
  int toEngine = -1, fromEngine = -1;
  std::string buffer, transcript;
};
