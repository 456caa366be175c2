// Reading a small file whole: for the few text files the user writes by hand
// (the General MIDI map), read in one go before any song or bank is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct WholeFile {
  std::vector<uint8_t> bytes;
  int error = 0;           // the system's error number when opening or reading failed, else 0
  bool too_large = false;  // the file holds more than the limit; `bytes` is then incomplete
};

// Reads the file at `path` whole, stopping once it holds more than `limit`
// bytes, so that a huge file or an endless device cannot hold up the run.
WholeFile read_whole_file(const std::string& path, std::size_t limit);

// The system's text for an error number ("No such file or directory").
std::string error_text(int error);

}  // namespace platform
