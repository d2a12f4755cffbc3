// advapi32: the service control manager and keys under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include "kernel32_bindings.h"

namespace kv::winapi {
namespace {

SC_HANDLE service_handle(Handle handle) { return reinterpret_cast<SC_HANDLE>(handle); }
HKEY key_handle(Handle handle) { return reinterpret_cast<HKEY>(handle); }

}  // namespace

Handle Win32WindowsApi::open_service_manager() {
  return reinterpret_cast<Handle>(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

Handle Win32WindowsApi::open_service(Handle manager, const std::string& name) {
  return reinterpret_cast<Handle>(OpenServiceA(service_handle(manager), name.c_str(), SERVICE_ALL_ACCESS));
}

CreatedService Win32WindowsApi::create_driver_service(Handle manager, const std::string& name,
                                                      const std::string& driver_path) {
  // The name serves as both service name and display name. Demand start means that the driver is
  // not loaded at boot but only when start_service asks for it.
  SC_HANDLE service = CreateServiceA(service_handle(manager), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     driver_path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  if (service != nullptr) return {reinterpret_cast<Handle>(service), false};
  // GetLastError has to be read before another API call can overwrite it. An existing service
  // gives no handle here; the caller has to open it by name.
  return {kNoHandle, GetLastError() == ERROR_SERVICE_EXISTS};
}

StartAnswer Win32WindowsApi::start_service(Handle service) {
  if (StartServiceA(service_handle(service), 0, nullptr)) return StartAnswer::started;
  // A service that already runs makes StartServiceA fail, so the error code separates that
  // harmless case from a real failure.
  return GetLastError() == ERROR_SERVICE_ALREADY_RUNNING ? StartAnswer::already_running : StartAnswer::failed;
}

bool Win32WindowsApi::stop_service(Handle service) {
  // ControlService needs somewhere to write the status, although only its success is passed on.
  // Success means that the stop request was accepted.
  SERVICE_STATUS status{};
  return ControlService(service_handle(service), SERVICE_CONTROL_STOP, &status) != FALSE;
}

bool Win32WindowsApi::delete_service(Handle service) {
  // This marks the service for deletion; the service manager removes it once it has stopped and
  // its open handles are closed, so the caller still has to close this one.
  return DeleteService(service_handle(service)) != FALSE;
}

void Win32WindowsApi::close_service_handle(Handle handle) {
  if (handle != kNoHandle) CloseServiceHandle(service_handle(handle));
}

Handle Win32WindowsApi::open_machine_key(const std::string& path) {
  // Registry paths must not start with a backslash, so one is dropped: "\SYSTEM\Kit" becomes
  // "SYSTEM\Kit". The empty test comes first because front() needs a character.
  const std::string below_root = !path.empty() && path.front() == '\\' ? path.substr(1) : path;
  HKEY key = nullptr;
  // This call creates the key when it is missing, so even a caller that only wants to read can
  // leave a new, empty key behind.
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, below_root.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return kNoHandle;
  return reinterpret_cast<Handle>(key);
}

std::optional<std::string> Win32WindowsApi::read_string(Handle key, const std::string& name) {
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the call only reports the size in bytes, which sets the length of the
  // buffer for the second call.
  if (RegQueryValueExA(key_handle(key), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string data(size, '\0');
  // If the value grew since the size was asked, this call fails and the answer is nullopt, not a
  // cut text.
  if (RegQueryValueExA(key_handle(key), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &size) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(size);
  // Stored strings usually carry their terminator: "Base" comes back as 5 bytes, the last non-null
  // index is 3, and the text is cut to 4. With nothing but nulls, npos + 1 wraps to 0 and gives an
  // empty string. Other value types keep their bytes unchanged.
  if (type == REG_SZ || type == REG_EXPAND_SZ) data.resize(data.find_last_not_of('\0') + 1);
  return data;
}

void Win32WindowsApi::write_integer(Handle key, const std::string& name, std::int32_t value) {
  const DWORD data = static_cast<DWORD>(value);
  RegSetValueExA(key_handle(key), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                 sizeof data);
}

void Win32WindowsApi::write_string(Handle key, const std::string& name, const std::string& value) {
  // The size counts the terminating null, which REG_SZ data must include.
  RegSetValueExA(key_handle(key), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void Win32WindowsApi::close_key(Handle key) {
  if (key != kNoHandle) RegCloseKey(key_handle(key));
}

}  // namespace kv::winapi
