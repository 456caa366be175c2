// Opening a song or a bank: a plain file only. Both are read at places
// all over the file, so a pipe, a device or a socket cannot be read as one;
// such a name is refused at once, before anything is opened or read.
#pragma once

#include <string>

#include "platform/file.h"

namespace platform {

struct InputFile {
  File file;                  // open for reading when the name is a plain file that opened
  bool special_file = false;  // the name is a pipe, a device or a socket: nothing was opened
  int error = 0;              // otherwise the system's error number; EISDIR for a folder
};

InputFile open_input_file(const std::string& path);

}  // namespace platform
