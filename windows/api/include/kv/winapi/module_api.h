// The Windows calls of the USB manager library, behind one interface: the
// Windows build binds kernel32; tests install scripted fakes. The base class
// answers as a system without them (nothing loads, no high-resolution timer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::winapi {

using Module = std::uintptr_t;  // 0: none
inline constexpr Module kNoModule = 0;

class ModuleApi {
 public:
  virtual ~ModuleApi() = default;

  // Loads a library by its file name from trusted folders only: the folder
  // of the module that holds this code, then the system folder; the name
  // goes to the wide-character loader. A name with a path gives kNoModule.
  virtual Module load_library(const std::string& file_name);
  // The procedure of that name (looked up by its ANSI name); nullptr when missing.
  virtual void* resolve(Module module, const char* name);
  virtual void release(Module module);

  virtual std::uint32_t current_thread_id();
  // Counts per second of the performance counter; nullopt when there is none.
  virtual std::optional<std::int64_t> performance_frequency();
  virtual std::int64_t performance_counter();
};

// The calls in use: the platform's unless a test installed others.
ModuleApi& module_api();
// nullptr: back to the platform's. Returns the previous one (nullptr for the platform's).
ModuleApi* set_module_api(ModuleApi* api);
// The platform's calls, from the source file the build chose.
ModuleApi& platform_module_api();

class ScopedModuleApi {
 public:
  explicit ScopedModuleApi(ModuleApi& api) : previous_(set_module_api(&api)) {}
  ~ScopedModuleApi() { set_module_api(previous_); }
  ScopedModuleApi(const ScopedModuleApi&) = delete;
  ScopedModuleApi& operator=(const ScopedModuleApi&) = delete;

 private:
  ModuleApi* previous_;
};

}  // namespace kv::winapi
