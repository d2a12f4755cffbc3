// The Windows builds' bindings of the two call layers.
#pragma once

#include "kv/winapi/module_api.h"
#include "kv/winapi/windows_api.h"

namespace kv::winapi {

// Overrides each virtual of WindowsApi. A call added to the base but not here still compiles, and
// then answers on Windows as if the system lacked it. The class has no fields, so the caller keeps
// every handle and must close it.
class Win32WindowsApi final : public WindowsApi {
 public:
  std::optional<bool> ask_wow64_process() override;
  std::uint32_t platform_id() override;
  std::string windows_directory() override;
  bool file_exists(const std::string& path) override;

  Handle open_device(const std::string& path, DeviceSharing sharing) override;
  // Only the first `returned` bytes of `output` belong to the reply, which may be shorter than the
  // span.
  bool device_control(Handle device, std::uint32_t code, std::span<const std::uint8_t> input,
                      std::span<std::uint8_t> output, std::uint32_t& returned) override;
  void close_device(Handle device) override;
  bool memory_readable(std::uintptr_t address, std::size_t length) override;

  // The manager comes first, because opening or creating a service takes its handle; both kinds of
  // handle go back through close_service_handle.
  Handle open_service_manager() override;
  Handle open_service(Handle manager, const std::string& name) override;
  CreatedService create_driver_service(Handle manager, const std::string& name,
                                       const std::string& driver_path) override;
  StartAnswer start_service(Handle service) override;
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
  // Answers for the LPT chosen last, so kit_select_lpt has to come before it.
  std::uint16_t kit_lpt_base(Handle kit) override;
  void kit_set_hard_access(Handle kit, bool on) override;
  void kit_close_driver(Handle kit) override;
  void kit_free(Handle kit) override;
};

// A procedure from resolve is usable only while its module stays loaded, so release belongs after
// the last call through it.
class Win32ModuleApi final : public ModuleApi {
 public:
  Module load_library(const std::string& file_name) override;
  void* resolve(Module module, const char* name) override;
  void release(Module module) override;
  std::uint32_t current_thread_id() override;
  std::optional<std::int64_t> performance_frequency() override;
  // A time is a difference of two readings divided by the frequency: 50,000 counts at 10,000,000
  // per second are 5 ms.
  std::int64_t performance_counter() override;
};

}  // namespace kv::winapi
