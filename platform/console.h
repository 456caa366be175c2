// Formatted printing to standard output, or into a string for tests. A
// stream whose reader has gone (a write fails with EPIPE, SIGPIPE being
// ignored) ends the run: platform/interruptions.h.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class Console {
 public:
  // At most this long passes between a show() that writes and the next, on a
  // stream that is not a terminal.
  static constexpr long SHOW_INTERVAL_NS = 100'000'000;

  // Prints to `stream` (standard output in the program).
  explicit Console(std::FILE* stream, long show_interval_ns = SHOW_INTERVAL_NS)
      : stream_(stream), show_interval_ns_(show_interval_ns) {}
  // Collects everything printed in `capture`.
  explicit Console(std::string* capture) : capture_(capture) {}

  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes out everything printed: before a text on another stream, so that
  // the two keep their order when they go to the same file, and at the end.
  void flush();
  // Lets a reader see what was printed, for a display that changes in place
  // (the progress line): on a terminal at once, as flush(); elsewhere, in a
  // file or a pipe, only when the last show() that wrote is SHOW_INTERVAL_NS
  // old, so that a line per measure costs no write of its own. What is held
  // goes out with the next flush() or when the stream's buffer is full; the
  // bytes and their order are the same either way.
  void show();

 private:
  std::FILE* stream_ = nullptr;
  std::string* capture_ = nullptr;
  long show_interval_ns_ = 0;
  int terminal_ = -1;       // whether the stream is a terminal; -1 until the first show()
  bool shown_ = false;      // a show() has written
  long long shown_at_ = 0;  // when, in nanoseconds of the monotonic clock
};

}  // namespace platform
