// A driver-kit library of our own: bulk transfers answer from a script the
// test sets up, every transfer is recorded, and a hook lets the test note
// when each call happened.
#include <algorithm>
#include <cstring>
#include <deque>
#include <type_traits>
#include <vector>

#include "kv/transport/wdapi_abi.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define CHECK_ABI(name, type) \
  static_assert(std::is_same_v<decltype(name), type>, #name " does not match the binding")

namespace {

struct ScriptedResult {
  WD_DWORD status;
  WD_DWORD moved;
};

struct Transfer {
  WD_DWORD pipe, read, size;
  std::vector<std::uint8_t> bytes;  // what was written
};

struct Fake {
  std::deque<ScriptedResult> results;
  std::deque<std::vector<std::uint8_t>> reads;
  std::vector<Transfer> transfers;
  int uninit_calls = 0;
  void (*hook)(void*) = nullptr;
  void* hook_context = nullptr;
};

Fake& fake() {
  static Fake f;
  return f;
}

}  // namespace

FAKE_EXPORT void kvfake_wdapi_reset() { fake() = Fake{}; }
// The next transfer returns this status and moves this many bytes (at most its size).
FAKE_EXPORT void kvfake_wdapi_script(WD_DWORD status, WD_DWORD moved) {
  fake().results.push_back({status, moved});
}
// Bytes a read transfer delivers (one entry per read).
FAKE_EXPORT void kvfake_wdapi_queue_read(const std::uint8_t* bytes, WD_DWORD n) {
  fake().reads.emplace_back(bytes, bytes + n);
}
FAKE_EXPORT void kvfake_wdapi_set_hook(void (*hook)(void*), void* context) {
  fake().hook = hook;
  fake().hook_context = context;
}
FAKE_EXPORT WD_DWORD kvfake_wdapi_transfer_count() { return static_cast<WD_DWORD>(fake().transfers.size()); }
// Transfer n (0-based): its pipe, read flag and size; the written bytes into `out`.
FAKE_EXPORT WD_DWORD kvfake_wdapi_transfer(WD_DWORD n, WD_DWORD* pipe, WD_DWORD* read, std::uint8_t* out,
                                           WD_DWORD capacity) {
  const Transfer& t = fake().transfers.at(n);
  *pipe = t.pipe;
  *read = t.read;
  if (!t.bytes.empty()) std::memcpy(out, t.bytes.data(), std::min<std::size_t>(capacity, t.bytes.size()));
  return t.size;
}
FAKE_EXPORT int kvfake_wdapi_uninit_calls() { return fake().uninit_calls; }

FAKE_EXPORT const char* WD_DriverName(const char* name) { return name; }
FAKE_EXPORT const char* Stat2Str(WD_DWORD status) { return status == 0 ? "Success" : "Failure"; }
FAKE_EXPORT void WDU_Uninit(WD_HANDLE) { ++fake().uninit_calls; }
FAKE_EXPORT WD_DWORD WDU_SetInterface(WD_HANDLE, WD_DWORD, WD_DWORD) { return 0; }
FAKE_EXPORT WD_DWORD WDU_ResetPipe(WD_HANDLE, WD_DWORD) { return 0; }
FAKE_EXPORT WD_DWORD WDU_TransferBulk(WD_HANDLE, WD_DWORD pipe, WD_DWORD read, WD_DWORD, void* buffer,
                                      WD_DWORD size, WD_DWORD* moved, WD_DWORD) {
  Fake& f = fake();
  if (f.hook) f.hook(f.hook_context);
  Transfer t{pipe, read, size, {}};
  if (!read)
    t.bytes.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + size);
  f.transfers.push_back(std::move(t));
  ScriptedResult result{0, size};
  if (!f.results.empty()) {
    result = f.results.front();
    f.results.pop_front();
  }
  *moved = std::min(result.moved, size);
  if (read && result.status == 0 && !f.reads.empty()) {
    const auto& bytes = f.reads.front();
    std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), size));
    f.reads.pop_front();
  }
  return result.status;
}

#define KIT_UNUSED(name) \
  FAKE_EXPORT WD_DWORD name() { return 0; }
KIT_UNUSED(EventRegister)
KIT_UNUSED(EventUnregister)
KIT_UNUSED(EventAlloc)
KIT_UNUSED(EventFree)
KIT_UNUSED(EventDup)
KIT_UNUSED(WDU_Init)
KIT_UNUSED(WDU_GetDeviceInfo)
KIT_UNUSED(WDU_ResetDevice)
KIT_UNUSED(WDU_Wakeup)
KIT_UNUSED(WDU_Transfer)
KIT_UNUSED(WDU_HaltTransfer)
KIT_UNUSED(WDU_TransferDefaultPipe)
KIT_UNUSED(WDU_TransferIsoch)
KIT_UNUSED(WDU_TransferInterrupt)
KIT_UNUSED(ThreadStart)
KIT_UNUSED(ThreadWait)
KIT_UNUSED(OsEventCreate)
KIT_UNUSED(OsEventClose)
KIT_UNUSED(OsEventWait)
KIT_UNUSED(OsEventSignal)
KIT_UNUSED(OsMutexCreate)
KIT_UNUSED(OsMutexClose)
KIT_UNUSED(OsMutexLock)
KIT_UNUSED(OsMutexUnlock)
KIT_UNUSED(WDU_StreamOpen)
KIT_UNUSED(WDU_StreamClose)
KIT_UNUSED(WDU_StreamFlush)
KIT_UNUSED(WDU_StreamRead)
KIT_UNUSED(WDU_StreamWrite)
KIT_UNUSED(WDU_StreamStart)
KIT_UNUSED(WDU_StreamStop)
KIT_UNUSED(WDU_StreamGetStatus)

CHECK_ABI(WD_DriverName, WD_DriverName_Fn);
CHECK_ABI(Stat2Str, Stat2Str_Fn);
CHECK_ABI(WDU_Uninit, WDU_Uninit_Fn);
CHECK_ABI(WDU_SetInterface, WDU_SetInterface_Fn);
CHECK_ABI(WDU_ResetPipe, WDU_ResetPipe_Fn);
CHECK_ABI(WDU_TransferBulk, WDU_TransferBulk_Fn);
CHECK_ABI(OsMutexUnlock, Kit_Unused_Fn);
