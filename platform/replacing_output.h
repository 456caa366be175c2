// An output file that replaces the file of its name only once it is whole.
//
// The name is first resolved, link by link, to the file it finally names, so
// that a link stays a link and the file it points at receives the output.
// The folder of that file is opened once, and every later step works from
// its descriptor, so that a folder however deep, and a name however close to
// the longest path the system takes, are written like any other.
//
// The bytes go to a file in that folder that has no name yet (an unnamed
// file), which commit links into the folder: straight under the output's
// name when none is there, else under a temporary name that is then renamed
// over that file in one step. A run that ends before the link, however it
// ends (even killed outright, or the machine losing power), leaves nothing in
// the folder. Where the file system makes no unnamed files, the bytes go to a
// named temporary file beside the output from the start, renamed over it at
// commit. Until the rename the file keeps whatever it held; an output
// destroyed or discarded before its commit, or ended by an interruption
// (platform/interruptions.h), takes its temporary name with it.
//
// Only a plain file, or a new name in an existing folder, is ever written: a
// folder cannot be replaced, and a device, a pipe, a socket or anything among
// the system's devices and processes (/dev, /proc) must not.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/file.h"
#include "platform/interruptions.h"

namespace platform {

// The most links followed from an output's name to its file.
inline constexpr int MAX_OUTPUT_LINKS = 40;

// The system calls by which an output's file is made, made durable and
// given its name. Each goes through a pointer of output_calls(), so that a
// test can watch them, make one fail or end the process at one; the program
// never changes them. Each answers as the system call does: -1 with errno.
struct OutputCalls {
  // An unnamed file in `folder`, open for reading and writing (openat with O_TMPFILE).
  int (*open_unnamed)(int folder, mode_t mode);
  // A new file `name` in `folder`, open for reading and writing (O_CREAT | O_EXCL).
  int (*open_named)(int folder, const char* name, mode_t mode);
  // Gives the unnamed file open as `descriptor` the name `name` in `folder`.
  int (*link)(int descriptor, int folder, const char* name);
  int (*rename)(int folder, const char* from, const char* to);
  // Puts a file's, or a folder's, bytes on disk (fsync).
  int (*sync)(int descriptor);
};
OutputCalls& output_calls();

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

  // How the commit leaves the output: as the system keeps it, or on disk.
  enum class Durability {
    AsUsual,  // written out and renamed; the system puts it on disk when it will
    Synced,   // the file's bytes on disk before it is named, the folder after
  };

  ReplacingOutput() = default;
  ~ReplacingOutput();
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  // Resolves the output's name `path` to the file it finally names: each
  // link is read and followed (a relative one from its own folder) until a
  // name that is not a link, and that name's folder is opened. Nothing is
  // written.
  Result resolve(const std::string& path);
  // The resolved name as a path: the file the output replaces, or the new
  // name it makes; empty before resolve.
  const std::string& target() const { return target_; }
  // Whether the resolved name is the file at `path` (links followed).
  bool is_file(const std::string& path) const;

  // Makes the file for the resolved name, empty and open for writing, with
  // the mode, owner and group of the file it will replace (as far as the
  // process may set them), or the mode a newly created file would get when
  // there is none. With Synced, the folder is opened for reading as well,
  // so that it can be put on disk once the output is named.
  Result create(Durability durability = Durability::AsUsual);
  // Both steps.
  Result create(const std::string& path, Durability durability = Durability::AsUsual) {
    const Result resolved = resolve(path);
    return resolved.done() ? create(durability) : resolved;
  }

  // The file, for the bytes of the output; not open before create and
  // after commit or discard.
  File& file() { return file_; }
  // The file's descriptor, for a writer that writes it itself (the audio
  // file); -1 when file() is not open.
  int descriptor() const { return descriptor_; }

  // Writes out what is buffered and puts the file in place of the resolved
  // name. After a failure the name is as it was, and the file goes at
  // discard.
  Result commit();

  // Closes the file and removes its temporary name unless it was committed.
  void discard();

 private:
  Result create_named();
  // Links the unnamed file under a fresh temporary name, covered.
  Result link_temporary();
  void close_folders();

  File file_;
  int descriptor_ = -1;     // the file's, while file_ is open
  bool unnamed_ = false;    // the file has no name yet
  int folder_ = -1;         // the resolved name's folder, for lookups and names
  int synced_folder_ = -1;  // the same open for reading, to be put on disk; -1 unless Synced
  std::string name_;        // the resolved name within the folder
  std::string target_;
  bool replaces_ = false;  // the target exists, and is a plain file
  TemporaryName temporary_;
};

// The folder that holds `path` ("." for a bare name), where the temporary
// file of an output named `path` is made.
std::string folder_of(const std::string& path);

}  // namespace platform
