// The port I/O kit's library as this layer calls it: one object per create,
// C calling convention. The tests' stand-in kit is built against the same
// declarations.
#pragma once

#include <cstdint>

extern "C" {
using TVicHw32_Create_Fn = void*();
using TVicHw32_OpenDriver_Fn = void(void* kit);
using TVicHw32_ActiveHW_Fn = int(void* kit);
using TVicHw32_LPTNumPorts_Fn = int(void* kit);
using TVicHw32_SetLPTNumber_Fn = void(void* kit, int lpt);
using TVicHw32_LPTBasePort_Fn = std::uint16_t(void* kit);
using TVicHw32_SetHardAccess_Fn = void(void* kit, int on);
using TVicHw32_CloseDriver_Fn = void(void* kit);
using TVicHw32_Free_Fn = void(void* kit);
}

namespace kv::winapi {
inline constexpr const char* kPortIoKitLibrary = "tvichw32.dll";
}  // namespace kv::winapi
