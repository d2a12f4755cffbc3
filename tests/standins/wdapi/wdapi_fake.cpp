// A driver-kit library of our own: bulk transfers answer from a script the
// test sets up, every transfer is recorded, and a hook lets the test note
// when each call happened. Devices of the emulator can be plugged in: the
// registration reports each to its arrival handler, and a transfer on its
// handle (when nothing is scripted) goes to the device's bulk pipes. The
// arrivals can come from a thread of the kit's own, as a real kit sends them.
// A device of the test's own (a whole emulated probe) plugs in as a pair of
// bulk callbacks.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "kv/prog/link/wdapi_calls.h"
#include "kv/transport/wdapi_abi.h"
#include "kvemu/framed_usb_device.h"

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

// A transfer on the test's device: bytes moved, or below 0 for a failure.
using BulkFn = int (*)(void* context, WD_DWORD pipe, WD_DWORD read, std::uint8_t* bytes, int size,
                       int timeout_ms);

struct PluggedDevice {
  std::shared_ptr<kvemu::FramedUsbDevice> model;  // null for a device of bulk callbacks
  WD_DWORD interface_number = 0;
  WD_DWORD vendor_id = 0, product_id = 0, release = 0;
  BulkFn bulk = nullptr;
  void* bulk_context = nullptr;
  bool taken = false;            // what the arrival handler answered
  WD_DWORD set_interface = ~0u;  // the interface and alternate the driver chose
  WD_DWORD set_alternate = ~0u;
  WD_DWORD reset_pipes = 0;  // bit 0: pipe 2, bit 1: pipe 0x81
};

constexpr WD_DWORD kStatusTimeout = 0x20000015;

struct Fake;
Fake& fake();

struct Fake {
  std::deque<ScriptedResult> results;
  std::deque<std::vector<std::uint8_t>> reads;
  std::vector<Transfer> transfers;
  int uninit_calls = 0;
  void (*hook)(void*) = nullptr;
  void* hook_context = nullptr;
  std::vector<PluggedDevice> devices;
  WDU_EVENT_TABLE events{};
  WD_DWORD init_status = 0;
  int registrations = 0;
  bool arrivals_on_thread = false;
  std::string calls;  // the forwarded entries called, "name;" each
};

// Transfers and the call log are written by the kit's thread and the caller's.
std::mutex& fake_mutex() {
  static std::mutex m;
  return m;
}

std::thread& kit_thread() {
  static std::thread t;
  return t;
}

// Set while the kit's thread still has arrivals or removals to report.
std::atomic<bool> kit_thread_busy{false};

template <typename Body>
void start_kit_thread(Body body) {
  kit_thread_busy = true;
  kit_thread() = std::thread([body] {
    body();
    kit_thread_busy = false;
  });
}

void join_kit_thread() {
  if (kit_thread().joinable()) kit_thread().join();
}

void note_call(const char* name) {
  std::lock_guard lock(fake_mutex());
  fake().calls += std::string(name) + ";";
}

// Answers every request with its own payload.
struct EchoHandler : kvemu::FramePayloadHandler {
  std::optional<std::vector<std::uint8_t>> handle_request(std::span<const std::uint8_t> payload) override {
    return std::vector<std::uint8_t>(payload.begin(), payload.end());
  }
};

Fake& fake() {
  static Fake f;
  return f;
}

// Device n (from 1) has the handle n * 0x100; handles of scripted tests are other values.
WD_HANDLE handle_of(std::size_t index) { return reinterpret_cast<WD_HANDLE>((index + 1) * 0x100); }

PluggedDevice* plugged(WD_HANDLE handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  const std::size_t index = value / 0x100;
  if (value % 0x100 != 0 || index < 1 || index > fake().devices.size()) return nullptr;
  return &fake().devices[index - 1];
}

void report_arrival(std::size_t index) {
  Fake& f = fake();
  PluggedDevice& device = f.devices[index];
  const WDU_DEVICE_INFO info{device.vendor_id, device.product_id, device.release, device.interface_number};
  device.taken = f.events.attach(handle_of(index), &info, f.events.context) != 0;
}

WD_DWORD model_transfer(PluggedDevice& device, WD_DWORD pipe, WD_DWORD read, void* buffer, WD_DWORD size,
                        WD_DWORD* moved, WD_DWORD timeout_ms) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const int n = static_cast<int>(size), timeout = static_cast<int>(timeout_ms);
  const auto endpoint = static_cast<std::uint8_t>(pipe);
  const int result = device.bulk != nullptr ? device.bulk(device.bulk_context, pipe, read, bytes, n, timeout)
                     : read                 ? device.model->bulk_read(endpoint, bytes, n, timeout)
                                            : device.model->bulk_write(endpoint, bytes, n, timeout);
  *moved = result > 0 ? static_cast<WD_DWORD>(result) : 0;
  return result < 0 ? kStatusTimeout : 0;
}

}  // namespace

FAKE_EXPORT void kvfake_wdapi_reset() {
  join_kit_thread();
  fake() = Fake{};
}
// From now on the registration reports the arrivals from a thread of its own
// and returns at once; kvfake_wdapi_join waits for that thread.
FAKE_EXPORT void kvfake_wdapi_arrivals_on_thread(int on) { fake().arrivals_on_thread = on != 0; }
FAKE_EXPORT void kvfake_wdapi_join() { join_kit_thread(); }
FAKE_EXPORT int kvfake_wdapi_thread_busy() { return kit_thread_busy ? 1 : 0; }
// On the kit's thread: the device leaves and comes back, `rounds` times.
FAKE_EXPORT void kvfake_wdapi_churn(WD_HANDLE handle, int rounds);
// The plugged device answers every request with its payload.
FAKE_EXPORT void kvfake_wdapi_echo(WD_HANDLE handle);
FAKE_EXPORT const char* kvfake_wdapi_calls() { return fake().calls.c_str(); }
// A framed device of the emulator; its handle, or null for a bad config.
FAKE_EXPORT WD_HANDLE kvfake_wdapi_plug(WD_DWORD vendor_id, WD_DWORD product_id, WD_DWORD release,
                                        WD_DWORD interface_number, const char* identification,
                                        const std::uint8_t* network_address) {
  kvemu::FramedDeviceConfig config;
  config.vendor_id = static_cast<std::uint16_t>(vendor_id);
  config.product_id = static_cast<std::uint16_t>(product_id);
  config.release = static_cast<std::uint16_t>(release);
  config.identification = identification != nullptr ? identification : "";
  if (network_address != nullptr) std::memcpy(config.network_address.data(), network_address, 4);
  Fake& f = fake();
  PluggedDevice device{std::make_shared<kvemu::FramedUsbDevice>(config), interface_number};
  device.vendor_id = vendor_id;
  device.product_id = product_id;
  device.release = release;
  device.model->opened();
  f.devices.push_back(std::move(device));
  return handle_of(f.devices.size() - 1);
}
// A device whose bulk transfers go to `bulk`; its handle, or null without one.
FAKE_EXPORT WD_HANDLE kvfake_wdapi_plug_bulk(WD_DWORD vendor_id, WD_DWORD product_id, WD_DWORD release,
                                             WD_DWORD interface_number, BulkFn bulk, void* context) {
  if (bulk == nullptr) return nullptr;
  PluggedDevice device{nullptr, interface_number, vendor_id, product_id, release, bulk, context};
  fake().devices.push_back(std::move(device));
  return handle_of(fake().devices.size() - 1);
}
// The registration's status from now on (0: it works).
FAKE_EXPORT void kvfake_wdapi_set_init_status(WD_DWORD status) { fake().init_status = status; }
FAKE_EXPORT int kvfake_wdapi_registrations() { return fake().registrations; }
// What the driver made of a plugged device: taken, its interface and alternate, the pipes it reset.
FAKE_EXPORT int kvfake_wdapi_device_setup(WD_HANDLE handle, WD_DWORD* interface_number, WD_DWORD* alternate,
                                          WD_DWORD* reset_pipes) {
  const PluggedDevice* device = plugged(handle);
  if (device == nullptr) return -1;
  *interface_number = device->set_interface;
  *alternate = device->set_alternate;
  *reset_pipes = device->reset_pipes;
  return device->taken ? 1 : 0;
}
// Reports the removal of a plugged device to the driver.
FAKE_EXPORT void kvfake_wdapi_remove(WD_HANDLE handle) {
  if (plugged(handle) != nullptr && fake().events.detach != nullptr)
    fake().events.detach(handle, fake().events.context);
}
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
FAKE_EXPORT WD_DWORD kvfake_wdapi_transfer_count() {
  std::lock_guard lock(fake_mutex());
  return static_cast<WD_DWORD>(fake().transfers.size());
}
// Transfer n (0-based): its pipe, read flag and size; the written bytes into `out`.
FAKE_EXPORT WD_DWORD kvfake_wdapi_transfer(WD_DWORD n, WD_DWORD* pipe, WD_DWORD* read, std::uint8_t* out,
                                           WD_DWORD capacity) {
  std::lock_guard lock(fake_mutex());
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
FAKE_EXPORT WD_DWORD WDU_SetInterface(WD_HANDLE handle, WD_DWORD interface_number, WD_DWORD alternate) {
  if (PluggedDevice* device = plugged(handle)) {
    device->set_interface = interface_number;
    device->set_alternate = alternate;
  }
  return 0;
}
FAKE_EXPORT WD_DWORD WDU_ResetPipe(WD_HANDLE handle, WD_DWORD pipe) {
  if (PluggedDevice* device = plugged(handle)) device->reset_pipes |= pipe == 2 ? 1u : pipe == 0x81 ? 2u : 4u;
  return 0;
}
void report_matching_arrivals(std::vector<WDU_MATCH_TABLE> matches) {
  Fake& f = fake();
  for (std::size_t i = 0; i < f.devices.size(); ++i) {
    const PluggedDevice& device = f.devices[i];
    for (const WDU_MATCH_TABLE& m : matches)
      if (m.vendor_id == device.vendor_id && (m.product_id == 0 || m.product_id == device.product_id)) {
        report_arrival(i);
        break;
      }
  }
}

// Every plugged device that matches arrives, before the call returns or on
// the kit's own thread.
FAKE_EXPORT WD_DWORD WDU_Init(WD_HANDLE* registration, const WDU_MATCH_TABLE* matches, WD_DWORD match_count,
                              const WDU_EVENT_TABLE* events, const char*, WD_DWORD) {
  Fake& f = fake();
  ++f.registrations;
  if (registration != nullptr) *registration = reinterpret_cast<WD_HANDLE>(0xD00D);
  if (f.init_status != 0 || events == nullptr || events->attach == nullptr) return f.init_status;
  f.events = *events;
  std::vector<WDU_MATCH_TABLE> table(matches, matches + match_count);
  join_kit_thread();
  if (f.arrivals_on_thread)
    start_kit_thread([table] { report_matching_arrivals(table); });
  else
    report_matching_arrivals(std::move(table));
  return 0;
}

void kvfake_wdapi_churn(WD_HANDLE handle, int rounds) {
  join_kit_thread();
  if (plugged(handle) == nullptr || fake().events.detach == nullptr) return;
  start_kit_thread([handle, rounds] {
    const std::size_t index = reinterpret_cast<std::uintptr_t>(handle) / 0x100 - 1;
    for (int i = 0; i < rounds; ++i) {
      fake().events.detach(handle, fake().events.context);
      report_arrival(index);
    }
  });
}

void kvfake_wdapi_echo(WD_HANDLE handle) {
  if (PluggedDevice* device = plugged(handle); device != nullptr && device->model != nullptr)
    device->model->set_payload_handler(std::make_shared<EchoHandler>());
}

FAKE_EXPORT WD_DWORD WDU_TransferBulk(WD_HANDLE handle, WD_DWORD pipe, WD_DWORD read, WD_DWORD, void* buffer,
                                      WD_DWORD size, WD_DWORD* moved, WD_DWORD timeout_ms) {
  Fake& f = fake();
  if (f.hook) f.hook(f.hook_context);
  Transfer t{pipe, read, size, {}};
  if (!read)
    t.bytes.assign(static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + size);
  {
    std::lock_guard lock(fake_mutex());
    f.transfers.push_back(std::move(t));
  }
  PluggedDevice* device = plugged(handle);
  if (device != nullptr && f.results.empty() && f.reads.empty())
    return model_transfer(*device, pipe, read, buffer, size, moved, timeout_ms);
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

// The entries the programming library forwards: each notes its call; an out
// count is set to 5 so that the caller sees the kit's answer, not its own.
#define KIT_CALL(name, type, ...)          \
  FAKE_EXPORT WD_DWORD name(__VA_ARGS__) { \
    note_call(#name);                      \
    return 0;                              \
  }                                        \
  CHECK_ABI(name, type);
KIT_CALL(EventRegister, WD_EventRegister_Fn, WD_HANDLE*, WD_HANDLE, void*, void*)
KIT_CALL(EventUnregister, WD_EventHandle_Fn, WD_HANDLE)
KIT_CALL(EventDup, WD_EventHandle_Fn, WD_HANDLE)
KIT_CALL(WDU_GetDeviceInfo, WDU_GetDeviceInfo_Fn, WD_HANDLE, WDU_DEVICE_INFO**)
KIT_CALL(WDU_Transfer, WDU_Transfer_Fn, WD_HANDLE, WD_DWORD, WD_DWORD, WD_DWORD, void*, WD_DWORD, WD_DWORD*,
         const std::uint8_t*, WD_DWORD)
KIT_CALL(WDU_TransferDefaultPipe, WDU_TransferDefaultPipe_Fn, WD_HANDLE, WD_DWORD, WD_DWORD, void*, WD_DWORD,
         WD_DWORD*, const std::uint8_t*, WD_DWORD)
KIT_CALL(ThreadStart, WD_ThreadStart_Fn, WD_HANDLE*, void (*)(void*), void*)
KIT_CALL(OsEventCreate, WD_OsCreate_Fn, WD_HANDLE*)
KIT_CALL(OsEventWait, WD_OsEventWait_Fn, WD_HANDLE, WD_DWORD)
KIT_CALL(OsEventSignal, WD_OsHandle_Fn, WD_HANDLE)
KIT_CALL(OsMutexCreate, WD_OsCreate_Fn, WD_HANDLE*)
KIT_CALL(OsMutexClose, WD_OsHandle_Fn, WD_HANDLE)
KIT_CALL(OsMutexLock, WD_OsHandle_Fn, WD_HANDLE)
KIT_CALL(OsMutexUnlock, WD_OsHandle_Fn, WD_HANDLE)
KIT_CALL(WDU_StreamOpen, WDU_StreamOpen_Fn, WD_HANDLE, WD_DWORD, WD_DWORD, WD_DWORD, WD_DWORD, WD_DWORD,
         WD_DWORD, WD_HANDLE*)
KIT_CALL(WDU_StreamClose, WDU_StreamHandle_Fn, WD_HANDLE)
KIT_CALL(WDU_StreamFlush, WDU_StreamHandle_Fn, WD_HANDLE)
KIT_CALL(WDU_StreamStart, WDU_StreamHandle_Fn, WD_HANDLE)
KIT_CALL(WDU_StreamStop, WDU_StreamHandle_Fn, WD_HANDLE)
FAKE_EXPORT void EventFree(WD_HANDLE) { note_call("EventFree"); }
FAKE_EXPORT WD_DWORD WDU_StreamRead(WD_HANDLE, void*, WD_DWORD, WD_DWORD* moved) {
  note_call("WDU_StreamRead");
  *moved = 5;
  return 0;
}
FAKE_EXPORT WD_DWORD WDU_StreamWrite(WD_HANDLE, void*, WD_DWORD, WD_DWORD* moved) {
  note_call("WDU_StreamWrite");
  *moved = 5;
  return 0;
}
FAKE_EXPORT WD_DWORD WDU_StreamGetStatus(WD_HANDLE, WD_DWORD*, WD_DWORD*, WD_DWORD* bytes_in_buffer) {
  note_call("WDU_StreamGetStatus");
  *bytes_in_buffer = 5;
  return 0;
}
CHECK_ABI(EventFree, WD_EventFree_Fn);
CHECK_ABI(WDU_StreamRead, WDU_StreamReadWrite_Fn);
CHECK_ABI(WDU_StreamGetStatus, WDU_StreamGetStatus_Fn);

#define KIT_UNUSED(name) \
  FAKE_EXPORT WD_DWORD name() { return 0; }
KIT_UNUSED(EventAlloc)
KIT_UNUSED(WDU_ResetDevice)
KIT_UNUSED(WDU_Wakeup)
KIT_UNUSED(WDU_HaltTransfer)
KIT_UNUSED(WDU_TransferIsoch)
KIT_UNUSED(WDU_TransferInterrupt)
KIT_UNUSED(ThreadWait)
KIT_UNUSED(OsEventClose)

CHECK_ABI(WD_DriverName, WD_DriverName_Fn);
CHECK_ABI(Stat2Str, Stat2Str_Fn);
CHECK_ABI(WDU_Uninit, WDU_Uninit_Fn);
CHECK_ABI(WDU_SetInterface, WDU_SetInterface_Fn);
CHECK_ABI(WDU_ResetPipe, WDU_ResetPipe_Fn);
CHECK_ABI(WDU_TransferBulk, WDU_TransferBulk_Fn);
CHECK_ABI(WDU_Init, WDU_Init_Fn);
CHECK_ABI(OsEventClose, Kit_Unused_Fn);
