// A block plug-in loaded from its file, with its entry point. The loader is
// the platform's: plugin_library_posix.cpp or plugin_library_windows.cpp.
#pragma once

#include <memory>
#include <string>

#include "block_host.h"

namespace sfhost {

// The file's name without folder and extension: the name the block compares with its own.
std::string plugin_base_name(const std::string& path);

class PluginLibrary {
 public:
  // Throws std::runtime_error with the loader's message when the file does
  // not load or has no mexFunction.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  MexEntry entry() const { return entry_; }
  const std::string& base_name() const { return base_name_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  MexEntry entry_ = nullptr;
  std::string base_name_;
};

}  // namespace sfhost
