// What the debug-text traces do when the library exits, one variant per
// library build (src/variants/): the build's choice is made once, when
// the traces' state is first used.
#pragma once

namespace kv::dbinfo::detail {

void install_debug_text_exit();

}  // namespace kv::dbinfo::detail
