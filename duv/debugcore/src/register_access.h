// The core registers as get_register and set_register number them: the
// per-core numbering of the back end (0..95 on ARM cores, the vector core's
// own numbers on it) and, on ARM cores, registers 0 and 4 of the MDM access
// port as 1000 and 1001. Nothing is touched while the core runs, and nothing
// counts as read or written unless the core answers over a link that holds.
#pragma once

#include <cstdint>

namespace kv::debugcore {

// FALSE with `value` := 0 while the core runs; FALSE with `value` untouched
// for a number that names no register and when no core answers.
bool read_register(std::uint32_t number, std::uint32_t& value);
bool write_register(std::uint32_t number, std::uint32_t value);
bool current_core_running();

}  // namespace kv::debugcore
