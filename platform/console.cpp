#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdarg>
#include <vector>

#include "platform/interruptions.h"

namespace platform {

namespace {

// A write to a pipe whose reader has gone, with SIGPIPE ignored: nobody
// reads what the run prints any more, so the run ends, as SIGPIPE would
// have ended it.
void check_written(bool failed) {
  if (failed && errno == EPIPE) end_after_lost_output();
}

}  // namespace

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (stream_ != nullptr) {
    const bool failed = std::vfprintf(stream_, format, args) < 0;
    va_end(args);
    check_written(failed);
    return;
  }
  char small[256];
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length >= 0 && capture_ != nullptr) {
    if (static_cast<std::size_t>(length) < sizeof small) {
      capture_->append(small, static_cast<std::size_t>(length));
    } else {
      std::vector<char> large(static_cast<std::size_t>(length) + 1);
      std::vsnprintf(large.data(), large.size(), format, again);
      capture_->append(large.data(), static_cast<std::size_t>(length));
    }
  }
  va_end(again);
}

void Console::flush() {
  if (stream_ != nullptr) check_written(std::fflush(stream_) != 0);
}

void Console::show() {
  if (stream_ == nullptr) return;
  if (terminal_ < 0) terminal_ = ::isatty(::fileno(stream_)) == 1 ? 1 : 0;
  if (terminal_ == 0) {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long at = static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (shown_ && at - shown_at_ < show_interval_ns_) return;
    shown_ = true;
    shown_at_ = at;
  }
  flush();
}

}  // namespace platform
