// The Windows calls of the parallel-port access, behind one interface: the
// Windows builds bind kernel32, advapi32 and the port I/O kit; tests install
// scripted fakes. The base class answers as a system without any of them
// (every open fails, every query finds nothing), which is what the Linux
// build has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::winapi {

// A device, service-manager, service, registry-key or kit handle; 0 is none
// (the binding maps the system's invalid handle values to 0).
using Handle = std::uintptr_t;
inline constexpr Handle kNoHandle = 0;

enum class DeviceSharing : std::uint8_t { shared_read_write, exclusive };

struct CreatedService {
  Handle service = kNoHandle;
  bool already_exists = false;  // the system answered that the service exists
};

enum class StartAnswer : std::uint8_t { started, already_running, failed };

class WindowsApi {
 public:
  virtual ~WindowsApi() = default;

  // kernel32: the system.
  // IsWow64Process of kernel32.dll for the current process, looked up and
  // released again on each call; nullopt when the library or the entry is
  // missing, false when the call fails.
  virtual std::optional<bool> ask_wow64_process();
  // The platform id of the version information (1 Windows 95/98, 2 NT family).
  virtual std::uint32_t platform_id();
  // The Windows folder, at most 128 characters; empty when it does not fit.
  virtual std::string windows_directory();
  virtual bool file_exists(const std::string& path);

  // kernel32: devices, opened for reading and writing, existing only.
  virtual Handle open_device(const std::string& path, DeviceSharing sharing);
  // One buffered request; `returned` is the byte count of the reply.
  virtual bool device_control(Handle device, std::uint32_t code, std::span<const std::uint8_t> input,
                              std::span<std::uint8_t> output, std::uint32_t& returned);
  virtual void close_device(Handle device);
  // True when every byte of the range lies in committed, readable memory.
  virtual bool memory_readable(std::uintptr_t address, std::size_t length);

  // advapi32: the service control manager, every handle with full access.
  virtual Handle open_service_manager();
  virtual Handle open_service(Handle manager, const std::string& name);
  // A kernel driver started on demand, normal error control, display name =
  // name, no group, tag, dependencies, account or password.
  virtual CreatedService create_driver_service(Handle manager, const std::string& name,
                                               const std::string& driver_path);
  virtual StartAnswer start_service(Handle service);
  virtual bool stop_service(Handle service);
  virtual bool delete_service(Handle service);
  virtual void close_service_handle(Handle handle);

  // advapi32: keys under HKEY_LOCAL_MACHINE ("\" + path from the root).
  virtual Handle open_machine_key(const std::string& path);  // created when missing
  // The value's data as text; nullopt when the value is missing.
  virtual std::optional<std::string> read_string(Handle key, const std::string& name);
  virtual void write_integer(Handle key, const std::string& name, std::int32_t value);
  virtual void write_string(Handle key, const std::string& name, const std::string& value);
  virtual void close_key(Handle key);

  // The port I/O kit: one object per kit_create, which loads the kit.
  virtual Handle kit_create();  // kNoHandle when the kit cannot be loaded
  virtual void kit_open_driver(Handle kit);
  virtual bool kit_active_hw(Handle kit);
  virtual std::int32_t kit_lpt_count(Handle kit);
  virtual void kit_select_lpt(Handle kit, std::int32_t lpt);
  virtual std::uint16_t kit_lpt_base(Handle kit);  // of the selected LPT
  virtual void kit_set_hard_access(Handle kit, bool on);
  virtual void kit_close_driver(Handle kit);
  virtual void kit_free(Handle kit);
};

// The calls in use: the platform's unless a test installed others.
WindowsApi& windows_api();
// nullptr: back to the platform's. Returns the previous one (nullptr for the platform's).
WindowsApi* set_windows_api(WindowsApi* api);
// The platform's calls, from the source file the build chose.
WindowsApi& platform_windows_api();

class ScopedWindowsApi {
 public:
  explicit ScopedWindowsApi(WindowsApi& api) : previous_(set_windows_api(&api)) {}
  ~ScopedWindowsApi() { set_windows_api(previous_); }
  ScopedWindowsApi(const ScopedWindowsApi&) = delete;
  ScopedWindowsApi& operator=(const ScopedWindowsApi&) = delete;

 private:
  WindowsApi* previous_;
};

}  // namespace kv::winapi
