// The ways a run can fail, what a failure carries to be told, and the one
// line the run prints for each.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/failure_kind.h"

namespace tuneweld {

// The files a run uses; every failure concerns one of them.
enum class RunFile { Bank, Song, Output };

// The file a failure of `kind` concerns.
RunFile file_of(FailureKind kind);

// One failure, with what it takes to tell it: the file's path as the run
// found it on disk (as typed where nothing was found), the system's error
// number (0 when the system refused nothing, as for a bank without its
// signature) and, where the kind has one, the number it is told with: the
// size of a song cut short, the byte of a negative count, the ticks per beat.
struct Failure {
  FailureKind kind;
  std::string path;
  int error = 0;
  int64_t number = 0;
};

// The line printed on standard output for a failure of `kind`.
const char* message_of(FailureKind kind);

// What went wrong, in a few words, for the detail line on standard error
// ("tuneweld: PATH: REASON").
std::string reason_of(const Failure& failure);

}  // namespace tuneweld
