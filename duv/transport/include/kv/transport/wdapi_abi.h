// The driver kit's calls as this stack calls them; the stand-in library of
// the tests is built against the same declarations.
#pragma once

#include <cstdint>

extern "C" {

using WD_DWORD = std::uint32_t;
using WD_HANDLE = void*;

using WD_DriverName_Fn = const char*(const char* name);
using Stat2Str_Fn = const char*(WD_DWORD status);
using WDU_Uninit_Fn = void(WD_HANDLE device);
using WDU_SetInterface_Fn = WD_DWORD(WD_HANDLE device, WD_DWORD interface_number, WD_DWORD alternate);
using WDU_ResetPipe_Fn = WD_DWORD(WD_HANDLE device, WD_DWORD pipe);
using WDU_TransferBulk_Fn = WD_DWORD(WD_HANDLE device, WD_DWORD pipe, WD_DWORD read, WD_DWORD options,
                                     void* buffer, WD_DWORD size, WD_DWORD* moved, WD_DWORD timeout_ms);
// The entries this stack binds but never calls.
using Kit_Unused_Fn = WD_DWORD();
}
