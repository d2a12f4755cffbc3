// kernel32: the loader, the thread id and the performance counter.
#include <windows.h>

#include "kernel32_bindings.h"
#include "trusted_library.h"

namespace kv::winapi {

Module Win32ModuleApi::load_library(const std::string& file_name) {
  // A failed load gives a null HMODULE, which converts to 0 and so equals kNoModule.
  return reinterpret_cast<Module>(load_trusted_library(file_name));
}

void* Win32ModuleApi::resolve(Module module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void Win32ModuleApi::release(Module module) {
  // Gives back one loader reference; the check lets the result of a failed load be released too.
  if (module != kNoModule) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

std::uint32_t Win32ModuleApi::current_thread_id() { return GetCurrentThreadId(); }

std::optional<std::int64_t> Win32ModuleApi::performance_frequency() {
  LARGE_INTEGER frequency{};
  // A frequency of zero counts as no counter, so callers can divide by any value they get.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return std::nullopt;
  return frequency.QuadPart;
}

std::int64_t Win32ModuleApi::performance_counter() {
  LARGE_INTEGER counter{};
  // If the call fails, the zero set above is returned.
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

}  // namespace kv::winapi
