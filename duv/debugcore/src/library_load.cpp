// Runs the load routine when the library is loaded and the unload routine
// when it is unloaded. The unload runs ahead of the destructors of the
// library's statics (dlclose runs this file's destructor before them), so
// every unit is still there for it. At process exit the statics go first;
// the unload then has nothing left to save through and is skipped.
#include <cstdlib>

#include "library_lifecycle.h"

namespace {

bool process_exiting = false;

void note_process_exit() { process_exiting = true; }

__attribute__((constructor)) void library_loaded() {
  kv::debugcore::load_debug_library();
  std::atexit(note_process_exit);
}

__attribute__((destructor)) void library_unloaded() {
  if (!process_exiting) kv::debugcore::unload_debug_library();
}

}  // namespace
