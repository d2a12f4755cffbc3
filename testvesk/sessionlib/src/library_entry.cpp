// The API lock lives from the library's load to its unload.
#include "kv/api_lock.h"

namespace {

__attribute__((constructor)) void library_loaded() { kv::create_api_lock(); }

__attribute__((destructor)) void library_unloaded() { kv::free_api_lock(); }

}  // namespace
