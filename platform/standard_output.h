// The MIDI file on standard output: a private temporary file to make it in,
// and its copy to standard output once it is whole.
#pragma once

#include "platform/file.h"

namespace platform {

// True when standard output is a terminal.
bool standard_output_is_terminal();

// A temporary file with no name, open for reading and writing, in the
// system's temporary folder ($TMPDIR, else /tmp); it goes when it is closed.
// Not open when it cannot be made; `error` then holds the system's error
// number.
File anonymous_temporary_file(int& error);

// A file that takes every byte written to it and keeps none (the null
// device), for a conversion whose output is not wanted.
File discarding_file();

// Copies `file` from its start to standard output, a block at a time. 0, or
// the system's error number.
int copy_to_standard_output(File& file);

}  // namespace platform
