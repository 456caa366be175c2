// The file each failure concerns and the line each prints.
#include "driver/failure.h"

#include <cstring>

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
    case FailureKind::SongCountNegative:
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
    case FailureKind::SongCountNegative:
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

namespace {

std::string system_text(int error) { return std::strerror(error); }

std::string not_written(int error) {
  return error != 0 ? "could not write (" + system_text(error) + ")" : "could not write";
}

}  // namespace

std::string reason_of(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::BankNotOpened:
    case FailureKind::SongNotOpened:
      return system_text(failure.error);
    case FailureKind::BankNotPlainFile:
    case FailureKind::SongNotPlainFile:
      return "not a plain file (a pipe, a device or a socket)";
    case FailureKind::NotABank:
      return "not an instrument bank (no KOVEX- signature)";
    case FailureKind::SongNotLoaded:
    case FailureKind::SongNotRead:
      // A chunk that could not be read lies past the end of the file, unless
      // the system refused the read.
      if (failure.error != 0) return system_text(failure.error);
      return "cut short at byte " + std::to_string(failure.number);
    case FailureKind::SongCountNegative:
      return "negative count of events at byte " + std::to_string(failure.number);
    case FailureKind::SongNotTimed:
      return "ticks per beat is " + std::to_string(failure.number);
    case FailureKind::OutputIsInput:
      return "would overwrite an input file";
    case FailureKind::OutputNotPlainFile:
      return failure.error != 0 ? not_written(failure.error) : "could not write (not a plain file)";
    case FailureKind::OutputNotCreated:
    case FailureKind::OutputNotWritten:
      return not_written(failure.error);
  }
  return "";  // not reached: the value is always one of the kinds
}

}  // namespace tuneweld
