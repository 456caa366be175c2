// The null device as an output: a character device with the numbers 1, 3,
// whatever its name, takes every byte and keeps none, so an output named so
// is written to directly, with nothing made, renamed or replaced beside it.
#pragma once

#include <string>

#include "platform/file.h"

namespace platform {

// True when `path`, a link followed to what it points at, is the null device.
bool is_null_device(const std::string& path);

// The null device at `path`, open for reading and writing; not open when the
// name no longer leads to the null device once opened, or cannot be opened
// (`error` then holds the system's error number, or ENODEV).
File open_null_device(const std::string& path, int& error);

}  // namespace platform
