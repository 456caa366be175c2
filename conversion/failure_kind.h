// The ways a run can fail. The conversion answers the kinds of the bank and
// the song; the run adds those of the output and tells each (driver/failure.h).
#pragma once

namespace tuneweld {

// Every failure of a run after its command line was read. A new failure is
// added here and gets its line in the run's table of failures, or the build
// fails.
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

}  // namespace tuneweld
