// The control entries of the stand-in D2XX and driver-kit libraries, reached
// through the same loaded copy the product binds.
#pragma once

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvtest {

// Owns one reference to the library from construction to destruction. Opening a path that is
// already loaded yields the same copy with its count raised, so a control call changes the very
// state that the product's calls then read.
class StandinControl {
 public:
  explicit StandinControl(const std::string& path) : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + path);
  }
  ~StandinControl() { ::dlclose(handle_); }
  // A copy would close the same handle a second time.
  StandinControl(const StandinControl&) = delete;
  StandinControl& operator=(const StandinControl&) = delete;

  // Signature is a plain function type, as in entry<int()>. The symbol lookup carries no type, so
  // the signature has to match the library's definition by hand; only a missing name is noticed,
  // by the exception.
  template <typename Signature>
  Signature* entry(const char* name) const {
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) throw std::runtime_error(std::string("no entry ") + name);
    return reinterpret_cast<Signature*>(address);
  }

 private:
  void* handle_;
};

struct FakeFtd2xx : StandinControl {
  explicit FakeFtd2xx(const std::string& path = KV_FTD2XX_STANDIN) : StandinControl(path) {
    entry<void()>("kvfake_ftd2xx_reset")();
  }
  void add(const std::string& serial, const std::string& description) const {
    entry<void(const char*, const char*)>("kvfake_ftd2xx_add_device")(serial.c_str(), description.c_str());
  }
  std::string log() const { return entry<const char*()>("kvfake_ftd2xx_log")(); }
  void queue_read(const std::uint8_t* bytes, std::uint32_t n) const {
    entry<void(const std::uint8_t*, std::uint32_t)>("kvfake_ftd2xx_queue_read")(bytes, n);
  }
  // The length is handed over explicitly, so zero bytes within the traffic are kept.
  std::string written() const {
    std::uint8_t bytes[512];
    const std::uint32_t n =
        entry<std::uint32_t(std::uint8_t*, std::uint32_t)>("kvfake_ftd2xx_written")(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(bytes), n);
  }
};

struct FakeKit : StandinControl {
  explicit FakeKit(const std::string& path) : StandinControl(path) { entry<void()>("kvfake_wdapi_reset")(); }
  // Runs before the base destructor closes the library, so a kit thread still at work cannot be
  // left executing code that has been unloaded.
  ~FakeKit() { join(); }
  FakeKit(const FakeKit&) = delete;
  FakeKit& operator=(const FakeKit&) = delete;
  // Queues the outcome of one coming transfer: its status and the byte count it reports. Calls add
  // up, so three failures and a success describe four transfers.
  void script(std::uint32_t status, std::uint32_t moved) const {
    entry<void(std::uint32_t, std::uint32_t)>("kvfake_wdapi_script")(status, moved);
  }
  void queue_read(const std::vector<std::uint8_t>& bytes) const {
    entry<void(const std::uint8_t*, std::uint32_t)>("kvfake_wdapi_queue_read")(
        bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  // A bare function pointer with a context, because it crosses a C interface; a lambda passed here
  // cannot capture. The context has to stay alive until the hook is replaced or cleared.
  void set_hook(void (*hook)(void*), void* context) const {
    entry<void(void (*)(void*), void*)>("kvfake_wdapi_set_hook")(hook, context);
  }
  std::uint32_t count() const { return entry<std::uint32_t()>("kvfake_wdapi_transfer_count")(); }
  struct Transfer {
    std::uint32_t pipe, read, size;
    std::vector<std::uint8_t> head;
  };
  // size is the full length of transfer n, counted from 0, while head keeps only its first 8
  // bytes: the four header bytes and the start of the payload.
  Transfer transfer(std::uint32_t n) const {
    Transfer t{0, 0, 0, std::vector<std::uint8_t>(8)};
    t.size =
        entry<std::uint32_t(std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint8_t*, std::uint32_t)>(
            "kvfake_wdapi_transfer")(n, &t.pipe, &t.read, t.head.data(), 8);
    return t;
  }
  int uninits() const { return entry<int()>("kvfake_wdapi_uninit_calls")(); }

  // The returned pointer identifies the device in setup, remove, churn and echo, and is compared
  // with the handles the product reports. The address bytes read in order, so {10, 0, 0, 7} is
  // 10.0.0.7.
  void* plug(std::uint32_t product_id, const std::string& identification, std::uint32_t interface_number = 0,
             std::uint32_t vendor_id = 0x4B56, std::array<std::uint8_t, 4> address = {},
             std::uint32_t release = 0x0100) const {
    return entry<void*(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const char*,
                       const std::uint8_t*)>("kvfake_wdapi_plug")(
        vendor_id, product_id, release, interface_number, identification.c_str(), address.data());
  }
  void set_init_status(std::uint32_t status) const {
    entry<void(std::uint32_t)>("kvfake_wdapi_set_init_status")(status);
  }
  int registrations() const { return entry<int()>("kvfake_wdapi_registrations")(); }
  struct Setup {
    int taken;
    std::uint32_t interface_number, alternate, reset_pipes;
  };
  // Starts from zeros, so an entry the library leaves untouched reads as 0.
  Setup setup(void* handle) const {
    Setup s{};
    s.taken = entry<int(void*, std::uint32_t*, std::uint32_t*, std::uint32_t*)>("kvfake_wdapi_device_setup")(
        handle, &s.interface_number, &s.alternate, &s.reset_pipes);
    return s;
  }
  void remove(void* handle) const { entry<void(void*)>("kvfake_wdapi_remove")(handle); }
  // Arrivals from the kit's own thread; join waits for that thread.
  void arrivals_on_thread() const { entry<void(int)>("kvfake_wdapi_arrivals_on_thread")(1); }
  void join() const { entry<void()>("kvfake_wdapi_join")(); }
  bool thread_busy() const { return entry<int()>("kvfake_wdapi_thread_busy")() != 0; }
  void churn(void* handle, int rounds) const {
    entry<void(void*, int)>("kvfake_wdapi_churn")(handle, rounds);
  }
  void echo(void* handle) const { entry<void(void*)>("kvfake_wdapi_echo")(handle); }
  std::string calls() const { return entry<const char*()>("kvfake_wdapi_calls")(); }
};

}  // namespace kvtest
