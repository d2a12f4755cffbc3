// The port I/O kit, loaded on the first create and kept for the process.
#include <windows.h>

#include "kernel32_bindings.h"
#include "kv/winapi/port_io_kit_abi.h"
#include "trusted_library.h"

namespace kv::winapi {
namespace {

// The field order must match the initializer list in kit_library, which fills the fields by
// position; two swapped entries of the same type would still compile.
struct KitLibrary {
  TVicHw32_Create_Fn* create = nullptr;
  TVicHw32_OpenDriver_Fn* open_driver = nullptr;
  TVicHw32_ActiveHW_Fn* active_hw = nullptr;
  TVicHw32_LPTNumPorts_Fn* lpt_count = nullptr;
  TVicHw32_SetLPTNumber_Fn* select_lpt = nullptr;
  TVicHw32_LPTBasePort_Fn* lpt_base = nullptr;
  TVicHw32_SetHardAccess_Fn* set_hard_access = nullptr;
  TVicHw32_CloseDriver_Fn* close_driver = nullptr;
  TVicHw32_Free_Fn* free = nullptr;

  bool complete() const {
    return create && open_driver && active_hw && lpt_count && select_lpt && lpt_base && set_hard_access &&
           close_driver && free;
  }
};

// Loaded once it has every entry; a library that lacks one is released and never called.
const KitLibrary* kit_library() {
  // On success the module is not freed, because these pointers lead into its code and have to stay
  // valid for later calls.
  static KitLibrary kit;
  if (kit.complete()) return &kit;
  HMODULE module = load_trusted_library(kPortIoKitLibrary);
  // The failure is not remembered, so the next kit_create searches for the library again.
  if (module == nullptr) return nullptr;
  kit = {procedure<TVicHw32_Create_Fn>(module, "TVicHw32_Create"),
         procedure<TVicHw32_OpenDriver_Fn>(module, "TVicHw32_OpenDriver"),
         procedure<TVicHw32_ActiveHW_Fn>(module, "TVicHw32_ActiveHW"),
         procedure<TVicHw32_LPTNumPorts_Fn>(module, "TVicHw32_LPTNumPorts"),
         procedure<TVicHw32_SetLPTNumber_Fn>(module, "TVicHw32_SetLPTNumber"),
         procedure<TVicHw32_LPTBasePort_Fn>(module, "TVicHw32_LPTBasePort"),
         procedure<TVicHw32_SetHardAccess_Fn>(module, "TVicHw32_SetHardAccess"),
         procedure<TVicHw32_CloseDriver_Fn>(module, "TVicHw32_CloseDriver"),
         procedure<TVicHw32_Free_Fn>(module, "TVicHw32_Free")};
  if (kit.complete()) return &kit;
  // The pointers are cleared before the module goes, so none is left aiming at unloaded code and
  // the next call starts from an empty table.
  kit = KitLibrary{};
  FreeLibrary(module);
  return nullptr;
}

void* object(Handle kit) { return reinterpret_cast<void*>(kit); }

}  // namespace

// The only kit call that tests for a missing library. Callers must check the handle before they
// pass it on, since the other calls use the kit_library result without a null test.
Handle Win32WindowsApi::kit_create() {
  const KitLibrary* kit = kit_library();
  return kit != nullptr ? reinterpret_cast<Handle>(kit->create()) : kNoHandle;
}

// Every other call comes with an object that kit_create made, so the library is complete.
void Win32WindowsApi::kit_open_driver(Handle kit) { kit_library()->open_driver(object(kit)); }
// The kit answers with an integer, and any value other than 0 counts as active.
bool Win32WindowsApi::kit_active_hw(Handle kit) { return kit_library()->active_hw(object(kit)) != 0; }
std::int32_t Win32WindowsApi::kit_lpt_count(Handle kit) { return kit_library()->lpt_count(object(kit)); }
void Win32WindowsApi::kit_select_lpt(Handle kit, std::int32_t lpt) {
  kit_library()->select_lpt(object(kit), lpt);
}
// Takes no port number: the port has to be chosen with kit_select_lpt first.
std::uint16_t Win32WindowsApi::kit_lpt_base(Handle kit) { return kit_library()->lpt_base(object(kit)); }
void Win32WindowsApi::kit_set_hard_access(Handle kit, bool on) {
  // The kit takes an integer switch, so the bool is passed as 1 or 0.
  kit_library()->set_hard_access(object(kit), on ? 1 : 0);
}
void Win32WindowsApi::kit_close_driver(Handle kit) { kit_library()->close_driver(object(kit)); }
// Frees only the kit object; the library stays loaded, so a later kit_create can reuse its
// entries.
void Win32WindowsApi::kit_free(Handle kit) { kit_library()->free(object(kit)); }

}  // namespace kv::winapi
