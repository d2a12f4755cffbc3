/*
 * Derives the folder of the running program from its path and builds the plug-in library paths on
 * it.
 */
#include "kv/gdbserver/program_folder.h"

#include "kv/kstring.h"
#include "kv/process_info.h"

namespace kv::gdbserver {

std::string program_folder() {
  const std::string path = program_path();
  const std::size_t slash = path.rfind('/');
  // The closing slash stays because the path builders below append directly: "/opt/kv/server"
  // gives "/opt/kv/".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string session_library_path(const std::string& folder) { return folder + "dbgplug/sessionlib_arm.so"; }

std::string probe_library_path(const std::string& folder) { return folder + "dbgplug/Kelvane/probeport.so"; }

}  // namespace kv::gdbserver
