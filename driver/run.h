// One run of the program: the command line, the three files, the conversion
// and the one message of a failed run.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace tuneweld {

inline constexpr int EXIT_CONVERTED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Runs the program on `arguments` (without the program's own name), printing
// on `console`, and gives the exit status.
int run_program(const std::vector<std::string>& arguments, platform::Console& console);

}  // namespace tuneweld
