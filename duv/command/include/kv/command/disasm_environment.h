// The disassembler's environment of the debug library: the engine's, with
// the breakpoint tables, pass counters and symbol names answering.
#pragma once

namespace kv::command {

// The library's load routine installs it.
void install_disasm_environment();

}  // namespace kv::command
