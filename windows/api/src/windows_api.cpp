// What a system without the Windows calls answers, and the installed calls.
#include "kv/winapi/windows_api.h"

namespace kv::winapi {
namespace {

// A function-local static returned by reference, so windows_api reads and set_windows_api writes
// the same pointer; null means that no replacement is installed.
WindowsApi*& installed() {
  static WindowsApi* api = nullptr;
  return api;
}

}  // namespace

// An empty optional means "no answer", which a caller can tell apart from a definite false.
std::optional<bool> WindowsApi::ask_wow64_process() { return std::nullopt; }
std::uint32_t WindowsApi::platform_id() { return 0; }
std::string WindowsApi::windows_directory() { return {}; }
bool WindowsApi::file_exists(const std::string&) { return false; }

Handle WindowsApi::open_device(const std::string&, DeviceSharing) { return kNoHandle; }
bool WindowsApi::device_control(Handle, std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t>,
                                std::uint32_t& returned) {
  // Set even though the call fails, so that a caller comparing the count with its reply size does
  // not read a stale number.
  returned = 0;
  return false;
}
void WindowsApi::close_device(Handle) {}
bool WindowsApi::memory_readable(std::uintptr_t, std::size_t) { return false; }

Handle WindowsApi::open_service_manager() { return kNoHandle; }
Handle WindowsApi::open_service(Handle, const std::string&) { return kNoHandle; }
CreatedService WindowsApi::create_driver_service(Handle, const std::string&, const std::string&) {
  return {};
}
StartAnswer WindowsApi::start_service(Handle) { return StartAnswer::failed; }
bool WindowsApi::stop_service(Handle) { return false; }
bool WindowsApi::delete_service(Handle) { return false; }
void WindowsApi::close_service_handle(Handle) {}

Handle WindowsApi::open_machine_key(const std::string&) { return kNoHandle; }
std::optional<std::string> WindowsApi::read_string(Handle, const std::string&) { return std::nullopt; }
void WindowsApi::write_integer(Handle, const std::string&, std::int32_t) {}
void WindowsApi::write_string(Handle, const std::string&, const std::string&) {}
void WindowsApi::close_key(Handle) {}

Handle WindowsApi::kit_create() { return kNoHandle; }
void WindowsApi::kit_open_driver(Handle) {}
bool WindowsApi::kit_active_hw(Handle) { return false; }
std::int32_t WindowsApi::kit_lpt_count(Handle) { return 0; }
void WindowsApi::kit_select_lpt(Handle, std::int32_t) {}
std::uint16_t WindowsApi::kit_lpt_base(Handle) { return 0; }
void WindowsApi::kit_set_hard_access(Handle, bool) {}
void WindowsApi::kit_close_driver(Handle) {}
void WindowsApi::kit_free(Handle) {}

// The pointer is looked at on each call, so a replacement takes effect from the next call; a
// reference kept from an earlier call still names the old object.
WindowsApi& windows_api() { return installed() != nullptr ? *installed() : platform_windows_api(); }

// Handing back the previous pointer lets a caller put it back later, and passing nullptr returns
// to the platform's calls. Ownership does not move: the object is not deleted here and must stay
// alive while it is installed.
WindowsApi* set_windows_api(WindowsApi* api) {
  WindowsApi* previous = installed();
  installed() = api;
  return previous;
}

}  // namespace kv::winapi
