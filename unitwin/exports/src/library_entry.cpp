// The shared library's load and unload: the host's dlopen runs the load
// steps before it returns, its dlclose the unload, ahead of the destructors
// of the units' state, which the unload still uses.
//
// A process that ends without dlclose destroys that state first (its exit
// handlers run before the library's destructor functions), so the unload
// is left out then; the system closes the devices.
#include <cstdlib>

#include "probeport_library.h"

namespace {

bool process_exiting = false;

void note_process_exit() { process_exiting = true; }

__attribute__((constructor)) void library_loaded() {
  // Registered for this library: a dlclose runs it only after the unload.
  std::atexit(note_process_exit);
  kv::unitwin::load_probeport();
}

__attribute__((destructor)) void library_unloading() {
  if (!process_exiting) kv::unitwin::unload_probeport();
}

}  // namespace
