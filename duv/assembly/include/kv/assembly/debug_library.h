// The debug library put together. When the library loads (after the host's
// callbacks and the probe registry are in place) it calls
// assemble_debug_library() once; tests build the stack the same way.
//
// It starts the back end's units and installs, through the routine it shares
// with the programming library (common_hooks.h), the core families and every
// hook through which a lower layer reaches a higher one.
// The library's own variants come with the CMake target kvassembly: the
// trace tag "DUV:" and the host's Java link (kvhostlink_via_host).
#pragma once

namespace kv::assembly {

void assemble_debug_library();
// The other end: the library's unload routine calls it once, while the host's
// callbacks are still there. The units end in turn: the connection settings
// are saved through the host and the serial-port library is unloaded.
void finish_debug_library();

}  // namespace kv::assembly
