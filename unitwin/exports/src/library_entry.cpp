// The shared library's load and unload: the host's dlopen runs the load
// steps before it returns, its dlclose (or the process's end) the unload.
#include "probeport_library.h"

namespace {

struct LibraryLoad {
  LibraryLoad() { kv::unitwin::load_probeport(); }
  ~LibraryLoad() { kv::unitwin::unload_probeport(); }
};

const LibraryLoad library_load;

}  // namespace
