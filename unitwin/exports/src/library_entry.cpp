// The shared library's load and unload: the host's dlopen runs the load
// steps before it returns, its dlclose (or the process's end) the unload.
// The unload runs ahead of the destructors of the units' state, which it
// still uses.
#include "probeport_library.h"

namespace {

__attribute__((constructor)) void library_loaded() { kv::unitwin::load_probeport(); }
__attribute__((destructor)) void library_unloading() { kv::unitwin::unload_probeport(); }

}  // namespace
