#include "platform/loadable_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#ifndef TUNEWELD_MODULE_SUBDIR
#define TUNEWELD_MODULE_SUBDIR "../lib/tuneweld/modules"
#endif

namespace platform {

namespace {

// The folder of the running program, from the kernel's own link to it, so
// that neither the current folder nor the name it was started by matters.
std::string program_folder() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  std::string path(buffer, static_cast<size_t>(length));
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> module_folders() {
  const std::string folder = program_folder();
  if (folder.empty()) return {};
  return {folder, folder + TUNEWELD_MODULE_SUBDIR "/"};
}

std::unique_ptr<LoadableModule> LoadableModule::open(const std::string& file_name, std::string& error) {
  error.clear();
  const std::vector<std::string> folders = module_folders();
  if (folders.empty()) error = "the program's own folder is unknown";
  for (const std::string& folder : folders) {
    const std::string path = folder + file_name;
    if (::access(path.c_str(), F_OK) != 0) {
      if (!error.empty()) error += "; ";
      error += path + ": not found";
      continue;
    }
    // Every symbol resolved now, so that a module built against another
    // library version fails here and not in the middle of a song.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) return std::unique_ptr<LoadableModule>(new LoadableModule(handle, path));
    if (!error.empty()) error += "; ";
    const char* reason = ::dlerror();
    error += reason != nullptr ? std::string(reason) : path + ": cannot be loaded";
  }
  return nullptr;
}

LoadableModule::~LoadableModule() { ::dlclose(handle_); }

void* LoadableModule::symbol(const char* name) const {
  ::dlerror();
  return ::dlsym(handle_, name);
}

}  // namespace platform
