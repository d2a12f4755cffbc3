#include "kv/disasm/internal/disasm_state.h"

namespace kv::disasm {

namespace detail {
DisasmState state;
}

void reset_disasm_state() { detail::state = DisasmState{}; }

}  // namespace kv::disasm
