// The system calls of the replacing output (platform::output_calls), watched
// or changed for one scope of a test and put back as they were at its end.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/replacing_output.h"

class OutputCallsScope {
 public:
  // Told of each step as it is taken, before the call for the link, the
  // rename and the syncs, after it for the making of the file:
  //   "made unnamed", "made named", "link temporary", "link NAME",
  //   "rename", "sync file", "sync folder".
  using Watcher = std::function<void(const std::string& step)>;

  OutputCallsScope() : saved_(platform::output_calls()) {
    (void)real();  // the program's own calls, taken before they are swapped
    platform::output_calls() = {open_unnamed, open_named, link, rename, sync};
  }
  // The same, the unnamed file refused with `unnamed_refused_with` unless it
  // is 0, as refuse_unnamed_files refuses it.
  explicit OutputCallsScope(int unnamed_refused_with) : OutputCallsScope() {
    refuse_unnamed_files(unnamed_refused_with);
  }
  ~OutputCallsScope() {
    platform::output_calls() = saved_;
    watcher() = nullptr;
    refused() = 0;
    failed_sync() = 0;
  }
  OutputCallsScope(const OutputCallsScope&) = delete;
  OutputCallsScope& operator=(const OutputCallsScope&) = delete;

  // The unnamed file is refused with `error`, as a file system that makes
  // none refuses it.
  void refuse_unnamed_files(int error) const { refused() = error; }
  // Every sync fails with `error`.
  void fail_syncs(int error) const { failed_sync() = error; }
  void watch(Watcher watcher_of_steps) const { watcher() = std::move(watcher_of_steps); }
  // Records the steps in `steps`.
  void record(std::vector<std::string>& steps) const {
    watch([&steps](const std::string& step) { steps.push_back(step); });
  }

 private:
  static Watcher& watcher() {
    static Watcher w;
    return w;
  }
  static int& refused() {
    static int error = 0;
    return error;
  }
  static int& failed_sync() {
    static int error = 0;
    return error;
  }
  static platform::OutputCalls& real() {
    static platform::OutputCalls calls = platform::output_calls();
    return calls;
  }
  static void tell(const std::string& step) {
    if (watcher()) watcher()(step);
  }

  static int open_unnamed(int folder, mode_t mode) {
    if (refused() != 0) {
      errno = refused();
      return -1;
    }
    const int descriptor = real().open_unnamed(folder, mode);
    if (descriptor >= 0) tell("made unnamed");
    return descriptor;
  }
  static int open_named(int folder, const char* name, mode_t mode) {
    const int descriptor = real().open_named(folder, name, mode);
    if (descriptor >= 0) tell("made named");
    return descriptor;
  }
  static int link(int descriptor, int folder, const char* name) {
    tell(std::strncmp(name, ".tuneweld-", 10) == 0 ? "link temporary" : std::string("link ") + name);
    return real().link(descriptor, folder, name);
  }
  static int rename(int folder, const char* from, const char* to) {
    tell("rename");
    return real().rename(folder, from, to);
  }
  static int sync(int descriptor) {
    struct stat info {};
    ::fstat(descriptor, &info);
    tell(S_ISDIR(info.st_mode) ? "sync folder" : "sync file");
    if (failed_sync() != 0) {
      errno = failed_sync();
      return -1;
    }
    return real().sync(descriptor);
  }

  platform::OutputCalls saved_;
};
