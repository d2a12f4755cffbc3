// The API lock lives from the library's load to its unload; the library's
// debug log is buffered, so its sink lines carry the session's tag.
#include "kv/api_lock.h"
#include "session_log_tag.h"

namespace {

// Made after the lock's own static holder, so it goes first whether the
// library is unloaded by dlclose or at process exit.
struct ApiLockLifetime {
  ApiLockLifetime() { kv::create_api_lock(); }
  ~ApiLockLifetime() { kv::free_api_lock(); }
  ApiLockLifetime(const ApiLockLifetime&) = delete;
  ApiLockLifetime& operator=(const ApiLockLifetime&) = delete;
};

__attribute__((constructor)) void library_loaded() {
  static ApiLockLifetime lock;
  kv::sessionlib::set_log_buffering(true);
}

}  // namespace
