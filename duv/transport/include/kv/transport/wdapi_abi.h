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

// Registration of the devices of one vendor: the kit reports each device
// whose ids match an entry of the table (a product id of 0 matches any) to
// the arrival handler, on a thread of its own, and its removal later. An
// arrival handler that returns non-zero takes the device.
struct WDU_MATCH_TABLE {
  WD_DWORD vendor_id;
  WD_DWORD product_id;
};
struct WDU_DEVICE_INFO {
  WD_DWORD vendor_id;
  WD_DWORD product_id;
  WD_DWORD release;           // the device descriptor's bcdDevice
  WD_DWORD interface_number;  // the interface the kit offers
};
using WDU_ATTACH_CALLBACK = int(WD_HANDLE device, const WDU_DEVICE_INFO* info, void* context);
using WDU_DETACH_CALLBACK = void(WD_HANDLE device, void* context);
struct WDU_EVENT_TABLE {
  WDU_ATTACH_CALLBACK* attach;
  WDU_DETACH_CALLBACK* detach;
  void* context;
};
// The registration handle goes to *registration; WDU_Uninit releases it.
using WDU_Init_Fn = WD_DWORD(WD_HANDLE* registration, const WDU_MATCH_TABLE* matches, WD_DWORD match_count,
                             const WDU_EVENT_TABLE* events, const char* license, WD_DWORD flags);

// The entries this stack binds but never calls.
using Kit_Unused_Fn = WD_DWORD();
}
