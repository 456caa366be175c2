// Formatted printing to standard output, or into a string for tests. A
// stream whose reader has gone (a write fails with EPIPE, SIGPIPE being
// ignored) ends the run: platform/interruptions.h.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class Console {
 public:
  // Prints to `stream` (standard output in the program).
  explicit Console(std::FILE* stream) : stream_(stream) {}
  // Collects everything printed in `capture`.
  explicit Console(std::string* capture) : capture_(capture) {}

  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush();

 private:
  std::FILE* stream_ = nullptr;
  std::string* capture_ = nullptr;
};

}  // namespace platform
