// The session library's build installs nothing for the exit: lines still
// collected then are dropped with the traces' state, and no "Done." is written.
#include "debug_text_exit.h"

namespace kv::dbinfo::detail {

void install_debug_text_exit() {}

}  // namespace kv::dbinfo::detail
