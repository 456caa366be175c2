// The file each failure concerns and the line each prints.
#include "driver/failure.h"

namespace tuneweld {

// Both switches name every kind and have no default: a kind left out is a
// compile error (-Werror=switch).

RunFile file_of(FailureKind kind) {
  switch (kind) {
    case FailureKind::BankNotOpened:
    case FailureKind::BankNotPlainFile:
    case FailureKind::NotABank:
      return RunFile::Bank;
    case FailureKind::SongNotOpened:
    case FailureKind::SongNotPlainFile:
    case FailureKind::SongNotLoaded:
    case FailureKind::SongNotTimed:
    case FailureKind::SongNotRead:
      return RunFile::Song;
    case FailureKind::OutputIsInput:
    case FailureKind::OutputNotPlainFile:
    case FailureKind::OutputNotCreated:
    case FailureKind::OutputNotWritten:
      return RunFile::Output;
  }
  return RunFile::Song;  // not reached: the value is always one of the kinds
}

const char* message_of(FailureKind kind) {
  switch (kind) {
    case FailureKind::BankNotOpened:
    case FailureKind::BankNotPlainFile:
    case FailureKind::NotABank:
      return "Unable to open instrument bank file \n";
    case FailureKind::SongNotOpened:
    case FailureKind::SongNotPlainFile:
      return "Unable to open input file \n";
    case FailureKind::SongNotLoaded:
    case FailureKind::SongNotTimed:
    case FailureKind::SongNotRead:
      return "Error reading file \n";
    case FailureKind::OutputIsInput:
      return "Output file would overwrite an input file \n";
    case FailureKind::OutputNotPlainFile:
    case FailureKind::OutputNotCreated:
      return "Unable to create output file \n";
    case FailureKind::OutputNotWritten:
      return "Unable to write output file \n";
  }
  return "";  // not reached: the value is always one of the kinds
}

}  // namespace tuneweld
