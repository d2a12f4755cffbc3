// A scripted Windows for the parallel-port access, in place of kernel32,
// advapi32 and the port I/O kit: devices that answer requests through a
// handler, a service control manager with its services, keys under
// HKEY_LOCAL_MACHINE and a port I/O kit. Every call is recorded as one text
// ("open_service GIVEIO"), in order, so a test can compare call sequences.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "kv/winapi/windows_api.h"

namespace kvtest {

class FakeWindowsApi : public kv::winapi::WindowsApi {
 public:
  using Handle = kv::winapi::Handle;

  struct Reply {
    bool ok = true;
    std::vector<std::uint8_t> bytes;  // copied into the output, at most its size
  };
  using DeviceHandler = std::function<Reply(std::uint32_t code, const std::vector<std::uint8_t>& input)>;

  struct Request {
    std::string device;
    std::uint32_t code = 0;
    std::vector<std::uint8_t> input;
    std::size_t output_size = 0;
  };

  struct Service {
    std::string driver_path;
    bool running = false;
  };

  using Value = std::variant<std::int32_t, std::string>;
  using Key = std::map<std::string, Value>;

  struct Kit {
    bool loads = true;
    bool active = true;
    std::vector<std::uint16_t> lpt_bases;  // of LPT1, LPT2, ...
    std::int32_t selected = 0;
    bool driver_open = false;
    bool hard_access = false;
    int objects = 0;  // created and not freed
  };

  // The system.
  std::optional<bool> wow64 = false;  // nullopt: kernel32 has no IsWow64Process
  int wow64_questions = 0;
  std::uint32_t platform = 2;
  std::string windows_folder = "C:\\WINDOWS";
  std::set<std::string> files;
  std::vector<std::pair<std::uintptr_t, std::size_t>> readable;

  // Devices by path; a path without a handler does not open, nor does one
  // whose service (by the device's path) is not running.
  std::map<std::string, DeviceHandler> devices;
  std::map<std::string, std::string> device_services;
  std::vector<Request> requests;
  std::set<Handle> open_devices;

  // The service control manager.
  bool manager_rights = true;
  std::map<std::string, Service> services;
  std::set<std::string> services_that_fail_to_start;

  // HKEY_LOCAL_MACHINE by path; keys that cannot be opened or created.
  std::map<std::string, Key> keys;
  std::set<std::string> locked_keys;

  Kit kit;

  std::vector<std::string> calls;
  // The calls whose text starts with `prefix`.
  std::vector<std::string> calls_starting(const std::string& prefix) const;

  std::optional<bool> ask_wow64_process() override;
  std::uint32_t platform_id() override;
  std::string windows_directory() override;
  bool file_exists(const std::string& path) override;

  Handle open_device(const std::string& path, kv::winapi::DeviceSharing sharing) override;
  bool device_control(Handle device, std::uint32_t code, std::span<const std::uint8_t> input,
                      std::span<std::uint8_t> output, std::uint32_t& returned) override;
  void close_device(Handle device) override;
  bool memory_readable(std::uintptr_t address, std::size_t length) override;

  Handle open_service_manager() override;
  Handle open_service(Handle manager, const std::string& name) override;
  kv::winapi::CreatedService create_driver_service(Handle manager, const std::string& name,
                                                   const std::string& driver_path) override;
  kv::winapi::StartAnswer start_service(Handle service) override;
  bool stop_service(Handle service) override;
  bool delete_service(Handle service) override;
  void close_service_handle(Handle handle) override;

  Handle open_machine_key(const std::string& path) override;
  std::optional<std::string> read_string(Handle key, const std::string& name) override;
  void write_integer(Handle key, const std::string& name, std::int32_t value) override;
  void write_string(Handle key, const std::string& name, const std::string& value) override;
  void close_key(Handle key) override;

  Handle kit_create() override;
  void kit_open_driver(Handle kit) override;
  bool kit_active_hw(Handle kit) override;
  std::int32_t kit_lpt_count(Handle kit) override;
  void kit_select_lpt(Handle kit, std::int32_t lpt) override;
  std::uint16_t kit_lpt_base(Handle kit) override;
  void kit_set_hard_access(Handle kit, bool on) override;
  void kit_close_driver(Handle kit) override;
  void kit_free(Handle kit) override;

 private:
  Handle next_handle_ = 0x100;
  std::map<Handle, std::string> device_paths_;
  std::map<Handle, std::string> service_names_;
  std::map<Handle, std::string> key_paths_;
  Handle manager_ = kv::winapi::kNoHandle;
  Handle kit_handle_ = kv::winapi::kNoHandle;

  Handle new_handle() { return next_handle_++; }
};

// Pages below 4 GiB, so that their addresses fit the 32-bit region and
// pointer words of the kernel driver's replies; readable in a FakeWindowsApi.
class LowPages {
 public:
  explicit LowPages(std::size_t pages);
  ~LowPages();
  LowPages(const LowPages&) = delete;
  LowPages& operator=(const LowPages&) = delete;

  std::uint32_t address(std::size_t offset = 0) const { return base_ + static_cast<std::uint32_t>(offset); }
  std::size_t size() const { return size_; }
  std::uint32_t word(std::size_t offset) const;
  void set_word(std::size_t offset, std::uint32_t value);
  void set_half_word(std::size_t offset, std::uint16_t value);
  void make_readable_in(FakeWindowsApi& api) const { api.readable.emplace_back(base_, size_); }

 private:
  std::uint32_t base_ = 0;
  std::size_t size_ = 0;
};

}  // namespace kvtest
