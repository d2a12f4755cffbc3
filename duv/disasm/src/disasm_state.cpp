/*
 * Defines the one UnitState object that holds the DisasmState.
 */
#include "kv/disasm/internal/disasm_state.h"

namespace kv::disasm::detail {

UnitState<DisasmState> state;

}  // namespace kv::disasm::detail
