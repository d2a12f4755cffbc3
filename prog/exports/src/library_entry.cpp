// Runs the load routine when the library is loaded and the unload routine
// when it is unloaded, ahead of the destructors of the units' state, which
// the unload still uses. At process exit that state goes first, so the
// unload is skipped then; the system closes the devices.
#include <cstdlib>

#include "library_lifecycle.h"

namespace {

bool process_exiting = false;

void note_process_exit() { process_exiting = true; }

__attribute__((constructor)) void library_loaded() {
  std::atexit(note_process_exit);
  kv::prog::load_programming_library();
}

__attribute__((destructor)) void library_unloaded() {
  if (!process_exiting) kv::prog::unload_programming_library();
}

}  // namespace
