// Our shape of the driver-kit entries that only this library forwards; the
// tests' stand-in kit is built against the same declarations.
#pragma once

#include <cstdint>

#include "kv/transport/wdapi_abi.h"

extern "C" {

using WD_EventRegister_Fn = WD_DWORD(WD_HANDLE* event, WD_HANDLE device, void* handler, void* context);
using WD_EventHandle_Fn = WD_DWORD(WD_HANDLE event);
using WD_EventFree_Fn = void(WD_HANDLE event);
using WDU_GetDeviceInfo_Fn = WD_DWORD(WD_HANDLE device, WDU_DEVICE_INFO** info);
using WDU_Transfer_Fn = WD_DWORD(WD_HANDLE device, WD_DWORD pipe, WD_DWORD read, WD_DWORD options,
                                 void* buffer, WD_DWORD size, WD_DWORD* moved, const std::uint8_t* setup,
                                 WD_DWORD timeout_ms);
using WDU_TransferDefaultPipe_Fn = WD_DWORD(WD_HANDLE device, WD_DWORD read, WD_DWORD options, void* buffer,
                                            WD_DWORD size, WD_DWORD* moved, const std::uint8_t* setup,
                                            WD_DWORD timeout_ms);
using WD_ThreadStart_Fn = WD_DWORD(WD_HANDLE* thread, void (*body)(void*), void* context);
using WD_OsCreate_Fn = WD_DWORD(WD_HANDLE* object);
using WD_OsHandle_Fn = WD_DWORD(WD_HANDLE object);
using WD_OsEventWait_Fn = WD_DWORD(WD_HANDLE event, WD_DWORD timeout_s);
using WDU_StreamOpen_Fn = WD_DWORD(WD_HANDLE device, WD_DWORD pipe, WD_DWORD buffer_size, WD_DWORD rx_size,
                                   WD_DWORD blocking, WD_DWORD options, WD_DWORD rx_timeout_ms,
                                   WD_HANDLE* stream);
using WDU_StreamHandle_Fn = WD_DWORD(WD_HANDLE stream);
using WDU_StreamReadWrite_Fn = WD_DWORD(WD_HANDLE stream, void* buffer, WD_DWORD size, WD_DWORD* moved);
using WDU_StreamGetStatus_Fn = WD_DWORD(WD_HANDLE stream, WD_DWORD* running, WD_DWORD* last_error,
                                        WD_DWORD* bytes_in_buffer);
}
