// The debug library's build: the traces end with "Done." and reach their files at exit.
#include "debug_text_exit.h"
#include "kv/dbinfo/debug_text.h"

namespace kv::dbinfo::detail {
namespace {

struct FlushAtExit {
  ~FlushAtExit() { finish_debug_texts(); }
};

}  // namespace

// Made after the traces' state, so it ends before it.
void install_debug_text_exit() { static FlushAtExit flush_at_exit; }

}  // namespace kv::dbinfo::detail
