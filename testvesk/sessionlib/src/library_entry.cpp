// The API lock lives from the library's load to its unload; the library's
// debug log is buffered, so its sink lines carry the session's tag.
#include "kv/api_lock.h"
#include "session_log_tag.h"

namespace {

__attribute__((constructor)) void library_loaded() {
  kv::create_api_lock();
  kv::sessionlib::set_log_buffering(true);
}

__attribute__((destructor)) void library_unloaded() { kv::free_api_lock(); }

}  // namespace
