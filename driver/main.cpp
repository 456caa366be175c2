// The entry point of the tuneweld program.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/report.h"
#include "driver/run.h"
#include "platform/console.h"
#include "platform/interruptions.h"
#include "platform/process_memory.h"

// The arguments go to run_program without argv[0], the program's own name. Both consoles are
// flushed before main returns, so text still held in them is written before the process ends.
int main(int argc, char** argv) {
  platform::keep_memory_until_exit();
  platform::handle_interruptions(tuneweld::EXIT_FAILED);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  platform::Console console(stdout);
  platform::Console errors(stderr);
  const int status = tuneweld::run_program(arguments, console, errors);
  console.flush();
  errors.flush();
  return status;
}
