// Which register rules the current core follows: the 32-bit ARM layout, the
// ARMv8 layout of 64-bit registers, or the vector core's.
#pragma once

namespace kv::gdbserver {

enum class CoreKind { arm32, armv8, vector };

CoreKind current_core_kind();
bool core_is_armv8();
// Asks the session library whether the current core is of the ARMv8 class.
void refresh_core_is_armv8();

}  // namespace kv::gdbserver
