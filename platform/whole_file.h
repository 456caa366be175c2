// Reading a small file whole: for the few text files the user writes by hand
// (the General MIDI map), read in one go before any song or bank is opened.
// Like a song or a bank, the file must be a plain file: a pipe, a device, a
// socket or a folder is refused at once, before a byte of it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct WholeFile {
  std::vector<uint8_t> bytes;
  int error = 0;                // the system's error number when opening or reading failed, else 0
  bool not_plain_file = false;  // the name is a pipe, a device, a socket or a folder: nothing was read
  bool too_large = false;       // the file holds more than the limit; `bytes` is then incomplete
};

// Reads the file at `path` whole, stopping once it holds more than `limit`
// bytes, so that a huge file cannot hold up the run.
WholeFile read_whole_file(const std::string& path, std::size_t limit);

// The system's text for an error number ("No such file or directory").
std::string error_text(int error);

}  // namespace platform
