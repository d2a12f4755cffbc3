// A USB driver kit library of our own for the tests under wine, built under
// the kit's file name "kvusb64bin64os.dll" in several variants. Every call
// appends a line to the journal file that KVFAKE_USB_KIT_JOURNAL names, so a
// test sees the calls across loads and unloads of this library. WDU_Init's
// answer follows KVFAKE_INIT_RULE: 0 accepts; 1 rejects a load in which the
// driver name was set (0x20000015), else accepts; 2 rejects always
// (0x2000000A with the driver name set, 0x2000000B without).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "kv/transport/wdapi_abi.h"

#define CHECK_ABI(name) \
  static_assert(std::is_same_v<decltype(name), name##_Fn>, #name " does not match the binding")

namespace {

bool driver_name_set = false;

void journal(const std::string& line) {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("KVFAKE_USB_KIT_JOURNAL", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

std::uint32_t init_answer() {
  switch (KVFAKE_INIT_RULE) {
    case 1:
      return driver_name_set ? 0x20000015 : 0;
    case 2:
      return driver_name_set ? 0x2000000A : 0x2000000B;
    default:
      return 0;
  }
}

int event_object;

unsigned long long handle_text(WD_HANDLE device) { return reinterpret_cast<std::uintptr_t>(device); }

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) journal("attach");
  if (reason == DLL_PROCESS_DETACH) journal("detach");
  return TRUE;
}

const char* WD_DriverName(const char* name) {
  journal(std::string("WD_DriverName ") + name);
  driver_name_set = true;
  return name;
}

std::uint32_t WDU_Init(void** handle_out, void*, std::uint32_t count, void*, std::uint32_t options) {
  const std::uint32_t answer = init_answer();
  journal("WDU_Init " + std::to_string(count) + " " + std::to_string(options) + " -> " +
          std::to_string(answer));
  if (answer == 0) *handle_out = reinterpret_cast<void*>(0x5EED);
  return answer;
}

const char* Stat2Str(WD_DWORD status) { return status == 0 ? "kit success" : "kit failure"; }

WD_DWORD WDU_TransferBulk(WD_HANDLE device, WD_DWORD pipe, WD_DWORD read, WD_DWORD options, void* buffer,
                          WD_DWORD size, WD_DWORD* moved, WD_DWORD timeout_ms) {
  char line[160];
  std::snprintf(line, sizeof line, "WDU_TransferBulk %llX %lu %lu %lu %lu %lu", handle_text(device),
                (unsigned long)pipe, (unsigned long)read, (unsigned long)options, (unsigned long)size,
                (unsigned long)timeout_ms);
  journal(line);
  if (read) std::memset(buffer, 0xA5, size);
  *moved = size;
  return 0x77;
}

void WDU_Uninit(WD_HANDLE device) {
  char line[64];
  std::snprintf(line, sizeof line, "WDU_Uninit %llX", handle_text(device));
  journal(line);
}

void* EventAlloc(std::uint32_t) {
  journal("EventAlloc");
  return &event_object;
}

#define KVFAKE_OTHER(name) \
  std::uint32_t name() {   \
    journal(#name);        \
    return 0;              \
  }
KVFAKE_OTHER(EventRegister)
KVFAKE_OTHER(EventUnregister)
KVFAKE_OTHER(EventFree)
KVFAKE_OTHER(EventDup)
KVFAKE_OTHER(WDU_GetDeviceInfo)
KVFAKE_OTHER(WDU_SetInterface)
KVFAKE_OTHER(WDU_ResetPipe)
KVFAKE_OTHER(WDU_ResetDevice)
KVFAKE_OTHER(WDU_Wakeup)
KVFAKE_OTHER(WDU_Transfer)
KVFAKE_OTHER(WDU_HaltTransfer)
KVFAKE_OTHER(WDU_TransferDefaultPipe)
KVFAKE_OTHER(WDU_TransferIsoch)
KVFAKE_OTHER(WDU_TransferInterrupt)
KVFAKE_OTHER(ThreadStart)
KVFAKE_OTHER(ThreadWait)
KVFAKE_OTHER(OsEventCreate)
KVFAKE_OTHER(OsEventClose)
KVFAKE_OTHER(OsEventWait)
KVFAKE_OTHER(OsEventSignal)
KVFAKE_OTHER(FreeDllPtr)
KVFAKE_OTHER(ThreadStop)
KVFAKE_OTHER(WDU_StreamOpen)
KVFAKE_OTHER(WDU_StreamClose)
KVFAKE_OTHER(WDU_StreamFlush)
KVFAKE_OTHER(WDU_StreamRead)
KVFAKE_OTHER(WDU_StreamWrite)
KVFAKE_OTHER(WDU_StreamStart)
KVFAKE_OTHER(WDU_StreamStop)
KVFAKE_OTHER(WDU_StreamGetStatus)

}  // extern "C"

CHECK_ABI(WD_DriverName);
CHECK_ABI(Stat2Str);
CHECK_ABI(WDU_TransferBulk);
CHECK_ABI(WDU_Uninit);
