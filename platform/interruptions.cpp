// The handlers of SIGINT, SIGTERM, SIGHUP and SIGPIPE, the hold on them, and
// the list of temporary names the handlers remove.
#include "platform/interruptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// The status of a run that lost its standard output: the program's own
// status of a failed run, once the program has given it.
int exit_status_after_lost_output = EXIT_FAILURE;
}  // namespace

namespace {

constexpr int HANDLED[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary names alive, first to last. Changed only while interruptions
// are held, so a handler always sees a whole list.
TemporaryName* first_name = nullptr;

sigset_t handled_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : HANDLED) sigaddset(&set, signal);
  return set;
}

// Only async-signal-safe calls: unlinkat, sigaction, sigprocmask, raise.
extern "C" void on_interruption(int signal) {
  remove_covered_files();
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  // The default action of every handled signal ends the process here, and
  // its parent sees it ended by that signal.
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

void handle_interruptions(int lost_output_status) {
  exit_status_after_lost_output = lost_output_status;
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : HANDLED) {
    struct sigaction old_action;
    if (::sigaction(signal, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interruption;
    // One handler at a time: the others wait while it removes the files.
    action.sa_mask = handled_set();
    ::sigaction(signal, &action, nullptr);
  }
}

InterruptionsHeld::InterruptionsHeld() {
  const sigset_t set = handled_set();
  ::sigprocmask(SIG_BLOCK, &set, &old_mask_);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptionsHeld::~InterruptionsHeld() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

TemporaryName::TemporaryName() = default;

TemporaryName::~TemporaryName() {
  const InterruptionsHeld held;
  if (covered_ != 0) ::unlinkat(folder_, text_, 0);
  covered_ = 0;
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else if (first_name == this) {
    first_name = next_;
  }
  if (next_ != nullptr) next_->previous_ = previous_;
}

bool TemporaryName::prepare(int folder, const std::string& pattern) {
  if (pattern.size() >= sizeof text_) return false;
  const InterruptionsHeld held;
  covered_ = 0;
  folder_ = folder;
  std::memcpy(text_, pattern.c_str(), pattern.size() + 1);
  const bool listed = previous_ != nullptr || first_name == this;
  if (!listed) {
    next_ = first_name;
    if (first_name != nullptr) first_name->previous_ = this;
    first_name = this;
  }
  return true;
}

void remove_covered_files() {
  for (TemporaryName* name = first_name; name != nullptr; name = name->next_) {
    if (name->covered_ != 0) ::unlinkat(name->folder_, name->text_, 0);
  }
}

void end_after_lost_output() {
  // Held to the end: a signal now would only end the run another way.
  const InterruptionsHeld held;
  remove_covered_files();
  ::_exit(exit_status_after_lost_output);
}

}  // namespace platform
