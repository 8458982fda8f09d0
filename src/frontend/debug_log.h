// The Debug Log File: every line the engine receives and sends, appended to a file with a
// direction marker ("<< " received, ">> " sent), for diagnosing a GUI set-up.
#pragma once

#include <string_view>

// Makes standard output a stream that writes to file descriptor 1 and copies what it writes to the
// log while one is open. Called once at start-up, before any thread prints.
void debug_log_install();

// Opens the log at path for appending; an empty path or "<empty>" closes it. A path that cannot be
// opened for writing gives one info string line and no log.
void debug_log_open(const char* path);

// Records one line read from the interface (without its newline).
void debug_log_input(std::string_view line);
