// How this library brings core 1 into halted debug state before an algorithm
// runs, by core family, and the waits around a run of target code.
#pragma once

#include <cstdint>

namespace kv::prog {

// Makes core 1 the back end's current core (without the engine's core
// selection) and enters debug by its family; core types from core_unknown on
// give false. Leaves the halt-failed flag at the inverse of the result.
bool force_background_mode_on_core();
bool halt_failed();

// The Cortex-M entry: fresh probe contact, reset lines by the device's kinds,
// debug power, the unsecure question, vector catch, the init writes of the
// device's init kind and, for boot-ROM devices, the run to the reset vector.
bool CM_force_background_mode();
// PRIMASK set, init writes, then the boot ROM runs to the user's reset vector.
bool CM_halt_at_reset_vector();
// The Cortex-A entry by reset vector catch; a caught core gets CPSR 0x20.
bool CA_force_background_mode();

// The per-core halt request on the current core.
bool test_for_freeze_checked();
// Waits for the core to halt or the user to abort; after an abort the core
// gets half of `grace_ms` to stop on its own.
void WAIT_FOR_FREEZE_OR_KEY_DELAY(std::uint32_t grace_ms);
// A fixed point of the handlers' and the loader's flow.
void do_nothing_stub();

// The first core's run-state record back to not connected (the unit's start-up).
void reset_core_state_table();

}  // namespace kv::prog
