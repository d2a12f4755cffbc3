// The programming library put together. When the library loads (after the
// shared units and the probe registry are in place) it calls
// assemble_programming_library() once; tests build the stack the same way.
// The library's own variants come with the CMake target kvprog_assembly: the
// trace tag "PROG:" and the host's Java link (kvhostlink_via_host).
#pragma once

namespace kv::prog {

void assemble_programming_library();
// The other end, when the library unloads.
void finish_programming_library();

}  // namespace kv::prog
