// The D2XX calls as this stack calls them; the stand-in library of the
// tests is built against the same declarations.
#pragma once

#include <cstdint>

extern "C" {

using FT_HANDLE = void*;
using FT_STATUS = std::uint32_t;
using FT_DWORD = std::uint32_t;

// For FT_OpenEx, makes the untyped first argument a serial number string. Combined with a list
// flag, the same bit asks FT_ListDevices for serial numbers.
inline constexpr FT_DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
// The same choice for the description text: the argument is then matched against the device's
// product description.
inline constexpr FT_DWORD FT_OPEN_BY_DESCRIPTION = 2;
// FT_ListDevices then writes the number of devices through its first argument, and the second is
// unused.
inline constexpr FT_DWORD FT_LIST_NUMBER_ONLY = 0x80000000;
// Here the first argument carries the device index itself, cast to a pointer, and the second is
// the text buffer. Or-ed with the serial number flag it gives 0x40000001.
inline constexpr FT_DWORD FT_LIST_BY_INDEX = 0x40000000;
// Purge flags are bits of one mask, so 1 | 2 = 3 empties both queues in a single call.
inline constexpr FT_DWORD FT_PURGE_RX = 1;
inline constexpr FT_DWORD FT_PURGE_TX = 2;

using FT_Open_Fn = FT_STATUS(int device, FT_HANDLE* handle);
using FT_OpenEx_Fn = FT_STATUS(void* arg, FT_DWORD flags, FT_HANDLE* handle);
using FT_Handle_Fn = FT_STATUS(FT_HANDLE handle);
using FT_ReadWrite_Fn = FT_STATUS(FT_HANDLE handle, void* buffer, FT_DWORD size, FT_DWORD* moved);
using FT_Dword_Fn = FT_STATUS(FT_HANDLE handle, FT_DWORD value);
using FT_SetDataCharacteristics_Fn = FT_STATUS(FT_HANDLE handle, std::uint8_t bits, std::uint8_t stop,
                                               std::uint8_t parity);
using FT_SetFlowControl_Fn = FT_STATUS(FT_HANDLE handle, std::uint16_t flow, std::uint8_t on,
                                       std::uint8_t off);
using FT_GetModemStatus_Fn = FT_STATUS(FT_HANDLE handle, FT_DWORD* status);
using FT_SetChars_Fn = FT_STATUS(FT_HANDLE handle, std::uint8_t event, std::uint8_t event_on,
                                 std::uint8_t error, std::uint8_t error_on);
using FT_SetTimeouts_Fn = FT_STATUS(FT_HANDLE handle, FT_DWORD read_ms, FT_DWORD write_ms);
using FT_GetQueueStatus_Fn = FT_STATUS(FT_HANDLE handle, FT_DWORD* count);
using FT_ListDevices_Fn = FT_STATUS(void* arg1, void* arg2, FT_DWORD flags);
using FT_EE_UA_Fn = FT_STATUS(FT_HANDLE handle, std::uint8_t* data, FT_DWORD size, FT_DWORD* moved);
using FT_EE_Program_Fn = FT_STATUS(FT_HANDLE handle, void* data);
using FT_SetLatencyTimer_Fn = FT_STATUS(FT_HANDLE handle, std::uint8_t ms);
}
