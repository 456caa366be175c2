// The lines the program prints in its own name, from the report of a run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "conversion/gm_map.h"
#include "driver/report.h"
#include "platform/console.h"

namespace {

using tuneweld::GmMapError;
using tuneweld::GmMapProblem;

// What the report prints on standard error for a map that stopped the run.
std::string map_message(const GmMapError& error) {
  std::string texts;
  std::string errors;
  platform::Console texts_console(&texts);
  platform::Console errors_console(&errors);
  tuneweld::Report(texts_console, errors_console).map_refused(error);
  EXPECT_EQ(texts, "");
  return errors;
}

TEST(Report, MapMessages) {
  const std::vector<std::pair<GmMapError, std::string>> cases = {
      {{GmMapProblem::BadProgram, "my.map", 3, 0}, "tuneweld: my.map: line 3: program must be a number from 1 to 128\n"},
      {{GmMapProblem::NoProgram, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: no program after the name\n"},
      {{GmMapProblem::ExtraWords, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: more than a name and a program\n"},
      {{GmMapProblem::NameTooLong, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: name longer than 9 characters\n"},
      {{GmMapProblem::StarInsideName, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: '*' may only end a name\n"},
      {{GmMapProblem::ZeroByte, "a/b.map", 7, 0}, "tuneweld: a/b.map: line 7: holds a zero byte\n"},
      // The file's own problems name no line.
      {{GmMapProblem::CannotRead, "none.map", 0, ENOENT}, "tuneweld: none.map: No such file or directory\n"},
      {{GmMapProblem::TooLarge, "big.map", 0, 0}, "tuneweld: big.map: larger than 1 MiB, too large for a map\n"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(map_message(error), text);
}

}  // namespace
