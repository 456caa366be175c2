// An output file that replaces the file of its name only once it is whole.
//
// The bytes go to a temporary file in the folder of the final name, and
// commit renames it over that name in one step. Until then the final name
// keeps whatever it held; an output destroyed or discarded before its commit
// takes its temporary file with it. Only a plain file is ever replaced: a
// folder cannot be, and a device or a pipe of that name must not be.
#pragma once

#include <string>

#include "platform/file.h"

namespace platform {

class ReplacingOutput {
 public:
  // How a step ended.
  struct Result {
    enum class Status {
      Done,
      NotPlainFile,  // the final name is held by something else than a plain file
      SystemError,   // the system refused a call; `error` is its error number
    };
    Status status = Status::Done;
    int error = 0;

    bool done() const { return status == Status::Done; }
  };

  ReplacingOutput() = default;
  ~ReplacingOutput() { discard(); }
  ReplacingOutput(const ReplacingOutput&) = delete;
  ReplacingOutput& operator=(const ReplacingOutput&) = delete;

  // Makes the temporary file for the final name `path`, empty and open for
  // writing, with the mode of the file it will replace, or the mode a newly
  // created file would get when there is none.
  Result create(const std::string& path);

  // The temporary file, for the bytes of the output; not open before create
  // and after commit or discard.
  File& file() { return file_; }

  // Writes out what is buffered, closes the temporary file and renames it
  // over the final name. After a failure the final name is as it was, and
  // the temporary file goes at discard.
  Result commit();

  // Closes and removes the temporary file unless it was committed.
  void discard();

 private:
  File file_;
  std::string path_;
  std::string temporary_path_;  // empty when there is no temporary file
};

// The folder that holds `path` ("." for a bare name), where the temporary
// file of an output named `path` is made.
std::string folder_of(const std::string& path);

}  // namespace platform
