// The 38 bound driver-kit entries, in binding order; the last eight (the
// stream calls) are optional.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "kv/dyn_lib.h"
#include "kv/transport/wdapi_abi.h"
#include "kv/transport/wdusb_kit.h"
#include "kv/usb/usb_device_record.h"
#include "kv/usb/usb_serial_list.h"

namespace kv::transport::kit_detail {

using Unused = DynEntry<Kit_Unused_Fn>;

// Declaration order is binding order, and load_windriver_usb_library tells required from optional
// by position. WDU_StreamOpen is the 31st entry, index 30, and starts the optional ones. A
// required entry added after it, or a reordering across that point, would change which missing
// names make a load fail.
struct KitEntries : DynTable {
  DynEntry<WD_DriverName_Fn> DriverName{*this, "WD_DriverName", nullptr};
  DynEntry<Stat2Str_Fn> Stat2Str{*this, "Stat2Str", nullptr};
  // These share a placeholder type because no forwarder calls them. They still take part in
  // binding, so a library lacking one of them is refused.
  Unused EventRegister{*this, "EventRegister", 0}, EventUnregister{*this, "EventUnregister", 0},
      EventAlloc{*this, "EventAlloc", 0}, EventFree{*this, "EventFree", 0}, EventDup{*this, "EventDup", 0};
  // Carries the same status that open_kit_devices and wdu_transfer_bulk report when no kit is
  // loaded.
  DynEntry<WDU_Init_Fn> Init{*this, "WDU_Init", kKitNotLoadedStatus};
  DynEntry<WDU_Uninit_Fn> Uninit{*this, "WDU_Uninit"};
  Unused GetDeviceInfo{*this, "WDU_GetDeviceInfo", 0};
  DynEntry<WDU_SetInterface_Fn> SetInterface{*this, "WDU_SetInterface", 0};
  DynEntry<WDU_ResetPipe_Fn> ResetPipe{*this, "WDU_ResetPipe", 0};
  Unused ResetDevice{*this, "WDU_ResetDevice", 0}, Wakeup{*this, "WDU_Wakeup", 0},
      Transfer{*this, "WDU_Transfer", 0}, HaltTransfer{*this, "WDU_HaltTransfer", 0},
      TransferDefaultPipe{*this, "WDU_TransferDefaultPipe", 0};
  DynEntry<WDU_TransferBulk_Fn> TransferBulk{*this, "WDU_TransferBulk", kKitNotLoadedStatus};
  Unused TransferIsoch{*this, "WDU_TransferIsoch", 0}, TransferInterrupt{*this, "WDU_TransferInterrupt", 0},
      ThreadStart{*this, "ThreadStart", 0}, ThreadWait{*this, "ThreadWait", 0},
      OsEventCreate{*this, "OsEventCreate", 0}, OsEventClose{*this, "OsEventClose", 0},
      OsEventWait{*this, "OsEventWait", 0}, OsEventSignal{*this, "OsEventSignal", 0},
      OsMutexCreate{*this, "OsMutexCreate", 0}, OsMutexClose{*this, "OsMutexClose", 0},
      OsMutexLock{*this, "OsMutexLock", 0}, OsMutexUnlock{*this, "OsMutexUnlock", 0},
      StreamOpen{*this, "WDU_StreamOpen", 0}, StreamClose{*this, "WDU_StreamClose", 0},
      StreamFlush{*this, "WDU_StreamFlush", 0}, StreamRead{*this, "WDU_StreamRead", 0},
      StreamWrite{*this, "WDU_StreamWrite", 0}, StreamStart{*this, "WDU_StreamStart", 0},
      StreamStop{*this, "WDU_StreamStop", 0}, StreamGetStatus{*this, "WDU_StreamGetStatus", 0};
};

// The devices the kit reported, kept apart from the libusb lists; the kit's
// handle of each opened entry sits beside it. Arrivals and removals come on
// the kit's thread: the lists are guarded.
struct KitDevices {
  std::mutex mutex;
  // Devices that answered identification, whether wanted or not.
  usb::wdusbDeviceObjectArray found;
  // Only devices whose serial is in wanted, each serial once; filled by arrivals and compacted by
  // removals.
  usb::wdusbDeviceObjectArray opened;
  // Indexed like the opened list, from 1; slot 0 holds no device.
  std::array<WDU_DEVICE_HANDLE, usb::kUsbDeviceArraySize> opened_handles{};
  usb::UsbSerialList wanted;
  // Atomic because arrivals change it without the mutex while the opening thread polls it.
  std::atomic<int> arrivals_in_progress{0};
};

// The one state behind loading, devices and transfers. Members are destroyed in reverse order, so
// the entries go before the library they were bound from.
struct KitState {
  std::string library_name;
  DynLib library;
  KitEntries entries;
  // Means every required entry was found, not merely that the library is open; the forwarders test
  // it before each call.
  bool loaded = false;
  WDU_DEVICE_HANDLE device = nullptr;
  WD_HANDLE registration = nullptr;
  // Status of the latest transfer after its retries; a packet refused for its length is recorded
  // here as a timeout.
  std::uint32_t last_status = 0;
  std::array<std::uint8_t, 24> transfer_state{};
  // Shared by sending and receiving: a reply overwrites the request, so the payload has to be
  // copied out before the next packet.
  std::array<std::uint8_t, kKitFrameBufferSize> frame{};
  KitDevices devices;
};

// Empties the device lists and the wanted serials.
void forget_kit_devices(KitDevices& devices);

KitState& state();

}  // namespace kv::transport::kit_detail
