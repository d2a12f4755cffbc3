// The probe contact and the resets into background mode, and the power-off
// when the library unloads.
//
// The contact and the resets are not part of this build yet: each logs its
// name and "Warning 14517 - Command not implemented." and gives its failure
// result, so that hosts see a refused command, never a pretended success.
#pragma once

namespace kv::unitwin {

void RESET_CABLE();
bool FORCE_BACKGROUND_MODE();

// Powers the target off when the power options ask for it and the open
// port's hardware can switch it.
void power_off_on_exit();

}  // namespace kv::unitwin
