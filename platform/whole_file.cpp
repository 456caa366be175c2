// A small file read whole, opened as a song or a bank is (open_input_file).
#include "platform/whole_file.h"

#include <cerrno>
#include <cstring>

#include "platform/input_file.h"

namespace platform {

WholeFile read_whole_file(const std::string& path, std::size_t limit) {
  WholeFile whole;
  InputFile input = open_input_file(path);
  if (input.special_file || (!input.file.is_open() && input.error == EISDIR)) {
    whole.not_plain_file = true;
    return whole;
  }
  if (!input.file.is_open()) {
    whole.error = input.error;
    return whole;
  }
  constexpr std::size_t STEP = 16 * 1024;
  for (;;) {
    const std::size_t filled = whole.bytes.size();
    if (filled > limit) {
      whole.too_large = true;
      break;
    }
    whole.bytes.resize(filled + STEP);
    // Each read goes straight to the file: the text is read once, in order.
    const long n = input.file.read_uncached(whole.bytes.data() + filled, STEP);
    if (n < 0) whole.error = errno;
    whole.bytes.resize(filled + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n <= 0) break;
  }
  return whole;
}

std::string error_text(int error) { return std::strerror(error); }

}  // namespace platform
