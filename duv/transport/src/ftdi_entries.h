// The 25 bound D2XX entries, in binding order.
#pragma once

#include "kv/dyn_lib.h"
#include "kv/transport/ftd2xx_abi.h"
#include "kv/transport/ftdi_d2xx.h"

namespace kv::transport::ftdi_detail {

// Describes the D2XX functions as typed entries bound by name, and holds the driver state that the
// loading and device code share. An entry joins its table through the *this it is given, and the
// load binds them all against the opened library. Calls then go through call(), which checks that
// the library is loaded and records the status.
template <typename Signature>
using Entry = DynEntry<Signature>;

// Members are constructed in the order they are declared, so moving a line changes the binding
// order.
struct FtdiEntries : DynTable {
  Entry<FT_Open_Fn> Open{*this, "FT_Open", kFtStatusNotLoaded};
  Entry<FT_OpenEx_Fn> OpenEx{*this, "FT_OpenEx", kFtStatusNotLoaded};
  Entry<FT_Handle_Fn> Close{*this, "FT_Close", kFtStatusNotLoaded};
  Entry<FT_ReadWrite_Fn> Read{*this, "FT_Read", kFtStatusNotLoaded};
  Entry<FT_ReadWrite_Fn> Write{*this, "FT_Write", kFtStatusNotLoaded};
  Entry<FT_Dword_Fn> SetBaudRate{*this, "FT_SetBaudRate", kFtStatusNotLoaded};
  Entry<FT_SetDataCharacteristics_Fn> SetDataCharacteristics{*this, "FT_SetDataCharacteristics",
                                                             kFtStatusNotLoaded};
  Entry<FT_SetFlowControl_Fn> SetFlowControl{*this, "FT_SetFlowControl", kFtStatusNotLoaded};
  Entry<FT_Handle_Fn> ResetDevice{*this, "FT_ResetDevice", kFtStatusNotLoaded};
  Entry<FT_Handle_Fn> SetDtr{*this, "FT_SetDtr", kFtStatusNotLoaded};
  Entry<FT_Handle_Fn> ClrDtr{*this, "FT_ClrDtr", kFtStatusNotLoaded};
  Entry<FT_Handle_Fn> SetRts{*this, "FT_SetRts", kFtStatusNotLoaded};
  Entry<FT_Handle_Fn> ClrRts{*this, "FT_ClrRts", kFtStatusNotLoaded};
  Entry<FT_GetModemStatus_Fn> GetModemStatus{*this, "FT_GetModemStatus", kFtStatusNotLoaded};
  Entry<FT_SetChars_Fn> SetChars{*this, "FT_SetChars", kFtStatusNotLoaded};
  Entry<FT_Dword_Fn> Purge{*this, "FT_Purge", kFtStatusNotLoaded};
  Entry<FT_SetTimeouts_Fn> SetTimeouts{*this, "FT_SetTimeouts", kFtStatusNotLoaded};
  Entry<FT_GetQueueStatus_Fn> GetQueueStatus{*this, "FT_GetQueueStatus", kFtStatusNotLoaded};
  // The same function is bound twice, once for each use: this entry gets the address of a counter,
  // the next one an index and a text buffer.
  Entry<FT_ListDevices_Fn> ListDevicesNumber{*this, "FT_ListDevices", kFtStatusNotLoaded};
  Entry<FT_ListDevices_Fn> ListDevicesByIndex{*this, "FT_ListDevices", kFtStatusNotLoaded};
  Entry<FT_EE_UA_Fn> EE_UARead{*this, "FT_EE_UARead", kFtStatusNotLoaded};
  Entry<FT_EE_UA_Fn> EE_UAWrite{*this, "FT_EE_UAWrite", kFtStatusNotLoaded};
  Entry<FT_EE_Program_Fn> EE_Program{*this, "FT_EE_Program", kFtStatusNotLoaded};
  Entry<FT_EE_Program_Fn> EE_Read{*this, "FT_EE_Read", kFtStatusNotLoaded};
  Entry<FT_SetLatencyTimer_Fn> SetLatencyTimer{*this, "FT_SetLatencyTimer", kFtStatusNotLoaded};
};

// Members are destroyed in reverse order, so the entries go before the library they point into;
// keep library declared first.
struct FtdiState {
  DynLib library;
  FtdiEntries entries;
  bool loaded = false;
  // One slot more than the maximum, because device numbers start at 1.
  std::array<ShortStr255, kFtdiMaxDevices + 1> serials{};
  std::array<ShortStr255, kFtdiMaxDevices + 1> descriptions{};
  std::int32_t device_count = 0;
  bool enumerated = false;
  // Meaningful only while device_open is true.
  FT_HANDLE handle = nullptr;
  bool device_open = false;
  std::uint32_t last_status = kFtStatusNotLoaded;
};

FtdiState& state();

// Calls the entry while the library is loaded and keeps its status.
template <typename EntryT, typename... Args>
std::uint32_t call(const EntryT& entry, Args... args) {
  FtdiState& s = state();
  // When not loaded, the entry is skipped and output variables keep their old values, which is why
  // callers set their counts to 0 first. Arguments are passed by value, so outputs have to be
  // given as pointers. The status is overwritten on each call and must be read before the next
  // one.
  s.last_status = s.loaded ? entry(args...) : kFtStatusNotLoaded;
  return s.last_status;
}

}  // namespace kv::transport::ftdi_detail
