// The song on standard input: copied whole into a temporary file with no
// name, so that it can be read at places all over it like any song, whether
// standard input is a file or a pipe, with memory that does not grow with it.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

// True when standard input is a terminal.
bool standard_input_is_terminal();

struct StandardInputCopy {
  File file;         // the copy, at its start; not open when the copy failed
  int64_t size = 0;  // the bytes copied
  int error = 0;     // when it failed: the system's error number
};

// Reads standard input to its end, a block at a time, into a file made by
// anonymous_temporary_file.
StandardInputCopy copy_standard_input();

}  // namespace platform
