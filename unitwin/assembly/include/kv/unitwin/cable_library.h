// The cable library put together: the one place that starts its units and
// installs the hooks through which a lower layer reaches the cable link.
// The library calls it once when it loads; tests build the same stack
// through it.
#pragma once

namespace kv::unitwin {

void assemble_cable_library();

}  // namespace kv::unitwin
