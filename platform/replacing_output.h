// An output file that replaces the file of its name only once it is whole.
//
// The name is first resolved, link by link, to the file it finally names, so
// that a link stays a link and the file it points at receives the output.
// The bytes go to a temporary file in the folder of that file, and commit
// renames it over that file in one step. Until then the file keeps whatever
// it held; an output destroyed or discarded before its commit, or ended by
// an interruption (platform/interruptions.h), takes its temporary file with
// it. Only a plain file, or a new name in an existing folder, is ever
// written: a folder cannot be replaced, and a device, a pipe, a socket or
// anything among the system's devices and processes (/dev, /proc) must not.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/interruptions.h"

namespace platform {

// The most links followed from an output's name to its file.
inline constexpr int MAX_OUTPUT_LINKS = 40;

class ReplacingOutput {
 public:
  // How a step ended.
  struct Result {
    enum class Status {
      Done,
      NotPlainFile,  // the name leads to something else than a plain file or a new name,
                     // or through /dev or /proc
      SystemError,   // the system refused a call, or the name leads nowhere; `error` is
                     // the error number (ENOENT for a dangling link, ELOOP for a loop
                     // or a chain of more than MAX_OUTPUT_LINKS links)
    };
    Status status = Status::Done;
    int error = 0;

    bool done() const { return status == Status::Done; }
  };

  ReplacingOutput() = default;
  ~ReplacingOutput() { discard(); }
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  // Resolves the output's name `path` to the file it finally names: each
  // link is read and followed (a relative one from its own folder) until a
  // name that is not a link. Nothing is written.
  Result resolve(const std::string& path);
  // The resolved name: the file the output replaces, or the new name it
  // makes; empty before resolve.
  const std::string& target() const { return target_; }

  // Makes the temporary file for the resolved name, empty and open for
  // writing, with the mode, owner and group of the file it will replace (as
  // far as the process may set them), or the mode a newly created file would
  // get when there is none.
  Result create();
  // Both steps.
  Result create(const std::string& path) {
    const Result resolved = resolve(path);
    return resolved.done() ? create() : resolved;
  }

  // The temporary file, for the bytes of the output; not open before create
  // and after commit or discard.
  File& file() { return file_; }

  // Writes out what is buffered, closes the temporary file and renames it
  // over the resolved name. After a failure the name is as it was, and the
  // temporary file goes at discard.
  Result commit();

  // Closes and removes the temporary file unless it was committed.
  void discard();

 private:
  File file_;
  std::string target_;
  bool replaces_ = false;  // the target exists, and is a plain file
  TemporaryName temporary_;
};

// The folder that holds `path` ("." for a bare name), where the temporary
// file of an output named `path` is made.
std::string folder_of(const std::string& path);

}  // namespace platform
