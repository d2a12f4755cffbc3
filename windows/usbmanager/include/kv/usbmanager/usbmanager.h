// The USB manager: exports part of the USB driver kit's API and forwards
// each call to the kit's library, chosen by the first WDU_Init from a table
// of two entries (library file, optional kernel driver name) and kept for
// the rest of the process. Exports other than WDU_Init answer the failure
// status of WDU_Init (or a null pointer, or nothing) while no library is
// loaded, so nothing reports success before the kit answered.
#pragma once

#include <cstdint>

#include "kv/winapi/module_api.h"

extern "C" {
// The kit's arguments: driver handle out, match tables, their count, event table, options.
std::uint32_t WDU_Init(void* driver_handle_out, void* match_tables, std::uint32_t match_table_count,
                       void* event_table, std::uint32_t options);
}

namespace kv::usbmanager {

struct LibraryEntry {
  const char* file;
  const char* driver_name;  // nullptr: the kit's default
};
inline constexpr LibraryEntry kLibraryTable[2] = {{"kvusb64bin64os.dll", "kelvanewindrvr"},
                                                  {"kvusb64bin64os.dll", nullptr}};

// Unloads what is loaded, loads the file and resolves the entries; true when
// it loaded and every required entry resolved. An incomplete module stays mapped.
bool usbmgr_load(const char* file);
bool usbmgr_resolve(winapi::Module module, void*& slot, const char* name);
// Releases a module only when it loaded completely; clears every slot.
void usbmgr_unload();
void usbmgr_set_driver_name(const char* name);

}  // namespace kv::usbmanager
