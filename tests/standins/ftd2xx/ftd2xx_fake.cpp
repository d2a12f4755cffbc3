// A D2XX library of our own: devices the test lists, one open handle, and a
// log of the calls that change the device, read back by the test.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kv/transport/ftd2xx_abi.h"

// C linkage keeps the names unmangled and default visibility exports them, so a loader can look
// them up by their plain names.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
// Compares an entry's function type with the one the binding calls it through, at compile time, so
// a changed parameter breaks the build rather than a test run.
#define CHECK_ABI(name, type) \
  static_assert(std::is_same_v<decltype(name), type>, #name " does not match the binding")

namespace {

struct Device {
  std::string serial, description;
};

// The library's whole state. Its default values are the state after a reset: no devices, nothing
// open, empty log and queues, and a listing that succeeds.
struct Fake {
  std::vector<Device> devices;
  // Index into devices of the open one, or -1 when none is open.
  int open_device = -1;
  std::string log;
  // Bytes queued by the test that FT_Read has not taken yet.
  std::vector<std::uint8_t> pending_read;
  // Everything FT_Write received since the last reset, in order.
  std::vector<std::uint8_t> written;
  FT_STATUS list_status = 0;
};

// Built on first use, so it exists however early an entry is called.
Fake& fake() {
  static Fake f;
  return f;
}

// The one handle this library hands out.
int handle_token;
FT_HANDLE the_handle() { return &handle_token; }

// Each call ends in a semicolon, giving a log such as "FT_ResetDevice;FT_Purge(3);" that a test
// can compare as one string.
void note(const std::string& call) { fake().log += call + ";"; }

// Returns 0 only for the one handle while a device is open, else 1 (invalid handle). The handle
// has the same value after every open, so open_device is what makes it stale after FT_Close.
FT_STATUS check(FT_HANDLE handle) { return handle == the_handle() && fake().open_device >= 0 ? 0 : 1; }

void copy_text(const std::string& text, void* buffer) {
  // Writes at most 63 characters and a terminator, so a caller's buffer of 64 bytes is enough for
  // any text.
  const std::size_t n = std::min<std::size_t>(text.size(), 63);
  std::memcpy(buffer, text.data(), n);
  static_cast<char*>(buffer)[n] = '\0';
}

}  // namespace

// Replacing the state also ends an open session: a handle from before the reset fails check until
// the next FT_OpenEx.
FAKE_EXPORT void kvfake_ftd2xx_reset() { fake() = Fake{}; }
FAKE_EXPORT void kvfake_ftd2xx_add_device(const char* serial, const char* description) {
  fake().devices.push_back({serial, description});
}
FAKE_EXPORT void kvfake_ftd2xx_fail_listing(FT_STATUS status) { fake().list_status = status; }
// Points into the log string itself, so the text must be used or copied before the next logged
// call or reset.
FAKE_EXPORT const char* kvfake_ftd2xx_log() { return fake().log.c_str(); }
FAKE_EXPORT void kvfake_ftd2xx_queue_read(const std::uint8_t* bytes, std::uint32_t n) {
  fake().pending_read.insert(fake().pending_read.end(), bytes, bytes + n);
}
// Copies from the start and removes nothing, so a second call returns the same bytes again.
// Returns the number copied, which capacity limits.
FAKE_EXPORT std::uint32_t kvfake_ftd2xx_written(std::uint8_t* out, std::uint32_t capacity) {
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, fake().written.size()));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n != 0) std::memcpy(out, fake().written.data(), n);
  return n;
}

// Opening by number finds no device, whatever the test listed, and leaves the handle untouched;
// only FT_OpenEx opens one.
FAKE_EXPORT FT_STATUS FT_Open(int device, FT_HANDLE*) {
  note("FT_Open(" + std::to_string(device) + ")");
  return 2;
}
// The first device whose text equals arg wins, so of two with the same description the one added
// first is opened. Without a match the result is 2 (device not found) and neither the handle nor
// open_device changes.
FAKE_EXPORT FT_STATUS FT_OpenEx(void* arg, FT_DWORD flags, FT_HANDLE* handle) {
  const std::string wanted(static_cast<const char*>(arg));
  note("FT_OpenEx(" + wanted + "," + std::to_string(flags) + ")");
  for (std::size_t i = 0; i < fake().devices.size(); ++i) {
    const Device& d = fake().devices[i];
    if ((flags == FT_OPEN_BY_SERIAL_NUMBER ? d.serial : d.description) == wanted) {
      fake().open_device = static_cast<int>(i);
      *handle = the_handle();
      return 0;
    }
  }
  return 2;
}
FAKE_EXPORT FT_STATUS FT_Close(FT_HANDLE handle) {
  note("FT_Close");
  // Taken before open_device is cleared; afterwards even a valid close would report an invalid
  // handle.
  const FT_STATUS status = check(handle);
  fake().open_device = -1;
  return status;
}
// Never waits: with 3 bytes queued, a read of 10 returns status 0 at once with *moved = 3. Reads
// and writes stay out of the log.
FAKE_EXPORT FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, FT_DWORD size, FT_DWORD* moved) {
  *moved = 0;
  if (check(handle) != 0) return 1;
  auto& pending = fake().pending_read;
  const std::size_t n = std::min<std::size_t>(size, pending.size());
  if (n != 0) std::memcpy(buffer, pending.data(), n);
  // Drops what was handed over, so the next read continues behind it.
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
  *moved = static_cast<FT_DWORD>(n);
  return 0;
}
FAKE_EXPORT FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, FT_DWORD size, FT_DWORD* moved) {
  *moved = 0;
  if (check(handle) != 0) return 1;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  fake().written.insert(fake().written.end(), bytes, bytes + size);
  *moved = size;
  return 0;
}
FAKE_EXPORT FT_STATUS FT_SetBaudRate(FT_HANDLE handle, FT_DWORD baud) {
  note("FT_SetBaudRate(" + std::to_string(baud) + ")");
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t bits, std::uint8_t stop,
                                                std::uint8_t parity) {
  // std::to_string promotes the 8-bit values to int, so they are logged as numbers, not
  // characters.
  note("FT_SetDataCharacteristics(" + std::to_string(bits) + "," + std::to_string(stop) + "," +
       std::to_string(parity) + ")");
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t on,
                                        std::uint8_t off) {
  note("FT_SetFlowControl(" + std::to_string(flow) + "," + std::to_string(on) + "," + std::to_string(off) +
       ")");
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
  note("FT_ResetDevice");
  return check(handle);
}
// The modem line calls only check the handle and leave no trace in the log.
FAKE_EXPORT FT_STATUS FT_SetDtr(FT_HANDLE handle) { return check(handle); }
FAKE_EXPORT FT_STATUS FT_ClrDtr(FT_HANDLE handle) { return check(handle); }
FAKE_EXPORT FT_STATUS FT_SetRts(FT_HANDLE handle) { return check(handle); }
FAKE_EXPORT FT_STATUS FT_ClrRts(FT_HANDLE handle) { return check(handle); }
FAKE_EXPORT FT_STATUS FT_GetModemStatus(FT_HANDLE handle, FT_DWORD* status) {
  *status = 0;
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_SetChars(FT_HANDLE handle, std::uint8_t event, std::uint8_t event_on,
                                  std::uint8_t error, std::uint8_t error_on) {
  note("FT_SetChars(" + std::to_string(event) + "," + std::to_string(event_on) + "," + std::to_string(error) +
       "," + std::to_string(error_on) + ")");
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_Purge(FT_HANDLE handle, FT_DWORD mask) {
  note("FT_Purge(" + std::to_string(mask) + ")");
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_SetTimeouts(FT_HANDLE handle, FT_DWORD read_ms, FT_DWORD write_ms) {
  note("FT_SetTimeouts(" + std::to_string(read_ms) + "," + std::to_string(write_ms) + ")");
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, FT_DWORD* count) {
  *count = static_cast<FT_DWORD>(fake().pending_read.size());
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_ListDevices(void* arg1, void* arg2, FT_DWORD flags) {
  // A failure set by the test comes first, so it hits both the count query and the per-device
  // queries.
  if (fake().list_status != 0) return fake().list_status;
  // In this mode arg1 points to the count to fill in. In the by-index mode below, the pointer's
  // value is itself the index and is never dereferenced.
  if (flags & FT_LIST_NUMBER_ONLY) {
    *static_cast<FT_DWORD*>(arg1) = static_cast<FT_DWORD>(fake().devices.size());
    return 0;
  }
  const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(arg1));
  // Status 6 (invalid parameter) answers a query without the by-index flag and an index at or past
  // the end, so listing with no devices fails even for index 0.
  if (!(flags & FT_LIST_BY_INDEX) || index >= fake().devices.size()) return 6;
  const Device& d = fake().devices[index];
  copy_text((flags & FT_OPEN_BY_DESCRIPTION) ? d.description : d.serial, arg2);
  return 0;
}
FAKE_EXPORT FT_STATUS FT_EE_UARead(FT_HANDLE handle, std::uint8_t* data, FT_DWORD size, FT_DWORD* moved) {
  note("FT_EE_UARead(" + std::to_string(size) + ")");
  // The user area holds a single byte here: a read of 4 sets data[0] and reports *moved = 1,
  // leaving the other three untouched.
  if (size > 0) data[0] = 0x5A;
  *moved = size > 0 ? 1 : 0;
  return check(handle);
}
// Stores nothing and reports 0 bytes moved, even where the status is 0.
FAKE_EXPORT FT_STATUS FT_EE_UAWrite(FT_HANDLE handle, std::uint8_t*, FT_DWORD, FT_DWORD* moved) {
  *moved = 0;
  return check(handle);
}
FAKE_EXPORT FT_STATUS FT_EE_Program(FT_HANDLE handle, void*) { return check(handle); }
FAKE_EXPORT FT_STATUS FT_EE_Read(FT_HANDLE handle, void*) { return check(handle); }
FAKE_EXPORT FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) {
  note("FT_SetLatencyTimer(" + std::to_string(ms) + ")");
  return check(handle);
}

// These follow the definitions because decltype needs each entry to be declared.
CHECK_ABI(FT_Open, FT_Open_Fn);
CHECK_ABI(FT_OpenEx, FT_OpenEx_Fn);
CHECK_ABI(FT_Close, FT_Handle_Fn);
CHECK_ABI(FT_Read, FT_ReadWrite_Fn);
CHECK_ABI(FT_Write, FT_ReadWrite_Fn);
CHECK_ABI(FT_Purge, FT_Dword_Fn);
CHECK_ABI(FT_SetTimeouts, FT_SetTimeouts_Fn);
CHECK_ABI(FT_GetQueueStatus, FT_GetQueueStatus_Fn);
CHECK_ABI(FT_ListDevices, FT_ListDevices_Fn);
CHECK_ABI(FT_EE_UARead, FT_EE_UA_Fn);
CHECK_ABI(FT_SetLatencyTimer, FT_SetLatencyTimer_Fn);
CHECK_ABI(FT_SetDataCharacteristics, FT_SetDataCharacteristics_Fn);
CHECK_ABI(FT_SetFlowControl, FT_SetFlowControl_Fn);
CHECK_ABI(FT_SetChars, FT_SetChars_Fn);
