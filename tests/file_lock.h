// An exclusive lock on a file for the life of the object, so that test processes running at once
// make a shared resource (solved tables, a generated table folder) once and wait for each other.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

struct FileLock {
  int fd;
  explicit FileLock(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~FileLock() {
    if (fd >= 0) close(fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
};
