// Parts of the program that live in shared modules of their own, loaded only
// by a run that needs them, so that the libraries they link (audio synthesis,
// drawing) cost nothing to every other run. A module is found beside the
// program (the build folder) or in the program's library folder of an
// installation (TUNEWELD_MODULE_SUBDIR, relative to the program's folder).
//
// A module's entry points are plain C functions taking plain data: the
// program and a module may link different copies of the C++ runtime, so no
// C++ object, exception or allocation crosses between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class LoadableModule {
 public:
  // Loads the module `file_name` (e.g. "tuneweld-render.so") from the first of
  // module_folders() that holds it. Nothing and `error` set (what was tried
  // and why it failed) when none can be loaded.
  static std::unique_ptr<LoadableModule> open(const std::string& file_name, std::string& error);

  ~LoadableModule();
  LoadableModule(const LoadableModule&) = delete;
  LoadableModule& operator=(const LoadableModule&) = delete;

  // The address of the module's entry point `name`; null when it has none.
  void* symbol(const char* name) const;

  const std::string& path() const { return path_; }

 private:
  LoadableModule(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  void* handle_;
  std::string path_;
};

// The folders a module is looked for in, in order: the program's own folder,
// then its installation's module folder.
std::vector<std::string> module_folders();

}  // namespace platform
