// The ways a run can fail, what a failure carries to be told, and the one
// line the run prints for each.
#pragma once

#include <cstdint>
#include <string>

namespace tuneweld {

// Every failure of a run after its command line was read. A new failure is
// added here and gets its line in message_of, or the build fails.
enum class FailureKind {
  BankNotOpened,       // the system refused to open the bank's file, or it is a folder
  BankNotPlainFile,    // the bank's name is a pipe, a device or a socket
  NotABank,            // the bank's file does not carry the bank signature
  SongNotOpened,       // the system refused to open the song's file, or it is a folder
  SongNotPlainFile,    // the song's name is a pipe, a device or a socket
  SongNotLoaded,       // the song's file ends before its header or one of its tracks
  SongCountNegative,   // a track of the song gives a negative count of events
  SongNotTimed,        // the song's header gives no positive ticks per beat
  SongNotRead,         // a chunk of a track could not be read during the conversion
  OutputIsInput,       // the output names the song or the bank
  OutputNotPlainFile,  // the output's name leads to a folder, a device, a pipe or a socket,
                       // or through /dev or /proc
  OutputNotCreated,    // the system refused to make the output's temporary file, or the
                       // output's name is a link that leads nowhere or loops
  OutputNotWritten,    // the output could not be written whole, or not put in place
};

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
