#include "platform/console.h"

#include <cstdarg>
#include <vector>

namespace platform {

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (stream_ != nullptr) {
    std::vfprintf(stream_, format, args);
    va_end(args);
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
  if (stream_ != nullptr) std::fflush(stream_);
}

}  // namespace platform
