// The disassembler's view of the debug engine: code read through the memory
// cache, the instruction set and architecture from the back end, the
// current core, and status lines to the host. The breakpoint tables and the
// symbol database answer once they join the library: until then no address
// has a breakpoint or pass counter and symbols show as their hex address.
#pragma once

namespace kv::engine {

// The library's load routine installs it.
void install_disasm_environment();

}  // namespace kv::engine
