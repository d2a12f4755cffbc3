// Libraries loaded by file name from trusted folders only: the folder of the
// module that holds this code, then the system folder. The current folder
// and the PATH are never searched, so a planted copy is not picked up.
#pragma once

#include <windows.h>

#include <string>

namespace kv::winapi {

// nullptr when the name holds a path or no trusted folder has a copy that loads.
HMODULE load_trusted_library(const std::string& file_name);

// A procedure address as the function type the caller declares.
template <typename Function>
Function* procedure(HMODULE module, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace kv::winapi
