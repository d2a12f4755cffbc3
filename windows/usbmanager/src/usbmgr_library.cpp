// Loading the kit's library and resolving its entries.
#include <iterator>
#include <string_view>

#include "kit_entries.h"
#include "kv/usbmanager/usbmanager.h"
#include "kv/usbmanager/usbmanager_state.h"

namespace kv::usbmanager {
namespace {

#define KV_REQUIRED_NAME(name, slot, answer) #name,
// Names and slot numbers come from the same list, so the name at index i belongs to the slot that
// the forwarder of that name jumps through.
constexpr const char* kRequiredNames[kRequiredEntryCount] = {KV_USBMGR_REQUIRED_ENTRIES(KV_REQUIRED_NAME)};
#undef KV_REQUIRED_NAME
#define KV_SLOT_NUMBER(name, slot, answer) slot,
constexpr std::size_t kSlots[] = {KV_USBMGR_REQUIRED_ENTRIES(KV_SLOT_NUMBER)};
#undef KV_SLOT_NUMBER
// Runs at compile time. Swapping two rows of the list without renumbering them, or adding a row
// without raising kRequiredEntryCount, stops the build instead of sending calls to the wrong
// entry.
constexpr bool slots_in_resolution_order() {
  for (std::size_t i = 0; i < std::size(kSlots); ++i)
    if (kSlots[i] != i) return false;
  return std::size(kSlots) == kRequiredEntryCount;
}
static_assert(slots_in_resolution_order(), "the forwarders jump through these slot numbers");
static_assert(std::string_view(kRequiredNames[kWduInitSlot]) == "WDU_Init");

#define KV_OPTIONAL_NAME(name) #name,
constexpr const char* kOptionalNames[kOptionalEntryCount] = {KV_USBMGR_OPTIONAL_ENTRIES(KV_OPTIONAL_NAME)};
#undef KV_OPTIONAL_NAME

using DriverNameFn = const char*(const char* name);

}  // namespace

// slot is overwritten even on failure, so a missing entry leaves null rather than an old address.
bool usbmgr_resolve(winapi::Module module, void*& slot, const char* name) {
  slot = winapi::module_api().resolve(module, name);
  return slot != nullptr;
}

// loaded is tested before it is cleared, because it decides whether the module is released.
// Clearing the slots keeps addresses in a released module from being called.
void usbmgr_unload() {
  UsbmgrState& s = usbmgr_state;
  if (s.loaded) winapi::module_api().release(s.module);
  for (void*& slot : s.required) slot = nullptr;
  for (void*& slot : s.optional) slot = nullptr;
  s.driver_name = nullptr;
  s.module = winapi::kNoModule;
  s.loaded = false;
}

// Unloading first means a file that fails to load leaves an empty table, not the previous
// library's entries.
bool usbmgr_load(const char* file) {
  usbmgr_unload();
  const winapi::Module module = winapi::module_api().load_library(file);
  if (module == winapi::kNoModule) return false;
  UsbmgrState& s = usbmgr_state;
  s.module = module;
  // Starts as true and is cleared by any missing required entry. The loop still goes on, so the
  // remaining slots are filled. A missing driver-name or optional entry does not affect the
  // result.
  s.loaded = true;
  usbmgr_resolve(module, s.driver_name, "WD_DriverName");
  for (std::size_t i = 0; i < kRequiredEntryCount; ++i)
    if (!usbmgr_resolve(module, s.required[i], kRequiredNames[i])) s.loaded = false;
  for (std::size_t i = 0; i < kOptionalEntryCount; ++i)
    usbmgr_resolve(module, s.optional[i], kOptionalNames[i]);
  return s.loaded;
}

// Does nothing when no library is loaded or it lacks WD_DriverName. choose_library calls this
// before the kit's WDU_Init, and the kit's answer is ignored.
void usbmgr_set_driver_name(const char* name) {
  const UsbmgrState& s = usbmgr_state;
  if (s.loaded && s.driver_name != nullptr) reinterpret_cast<DriverNameFn*>(s.driver_name)(name);
}

}  // namespace kv::usbmanager
