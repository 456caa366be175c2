// Interruptions of a run: SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the
// temporary files of the outputs being written and then end the process by
// the same signal, so that the shell sees the signal and nothing is left
// behind; a standard output that has gone away ends the run the same way.
//
// A temporary file is covered from the moment it has its name: the name is
// prepared (a TemporaryName) before the file is made under it (or an unnamed
// file is linked to it), and the file is named, renamed into place or removed
// only while the handled signals are held (InterruptionsHeld), so that a
// signal comes either before the name exists or while it is covered, and
// after the rename never finds it. An unnamed file needs no cover: it goes
// with the process, however the process ends.
#pragma once

#include <signal.h>

#include <climits>
#include <string>

namespace platform {

// Installs the handlers, once, at the start of the program. A signal that
// was ignored when the program started stays ignored (nohup, a background
// job): the caller asked for that. A run whose standard output goes away
// ends with `lost_output_status` (end_after_lost_output).
void handle_interruptions(int lost_output_status);

// Holds the handled signals for as long as it lives: one that arrives
// meanwhile waits, and its handler runs when the hold ends.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  ~InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

 private:
  sigset_t old_mask_;
};

// The name of one temporary file, where the handler finds it: a name in a
// folder held open by its descriptor, so that a folder however deep takes
// it. It lives at a fixed place from before the file is made until after the
// file has been renamed or removed, and the handler removes the file while
// it is covered. Any number may live at once (one per output being written).
class TemporaryName {
 public:
  TemporaryName();
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Copies `pattern` (a file name ending in "XXXXXX") as the name in the
  // folder open as `folder`, uncovered; false when it is longer than any
  // file name the system takes. The folder stays open while the name lives.
  bool prepare(int folder, const std::string& pattern);
  // The name, for its "XXXXXX" to be completed in place while interruptions
  // are held, and its folder.
  char* text() { return text_; }
  const char* text() const { return text_; }
  int folder() const { return folder_; }

  // Marks the file as existing, or as renamed or removed; each only while
  // interruptions are held.
  void cover() { covered_ = 1; }
  void uncover() { covered_ = 0; }
  bool covered() const { return covered_ != 0; }

 private:
  friend void remove_covered_files();
  char text_[NAME_MAX + 1] = {};
  int folder_ = -1;
  volatile int covered_ = 0;
  TemporaryName* next_ = nullptr;
  TemporaryName* previous_ = nullptr;
};

// Removes every covered temporary file; safe in a signal handler.
void remove_covered_files();

// Ends a run whose standard output has gone away while SIGPIPE is ignored
// (the write failed with EPIPE): the covered temporary files are removed and
// the process exits with the status handle_interruptions was given, as a
// failed run does.
[[noreturn]] void end_after_lost_output();

}  // namespace platform
