// kernel32: version, WOW64, the Windows folder, files, devices and memory.
#include <windows.h>

#include "kernel32_bindings.h"
#include "trusted_library.h"

namespace kv::winapi {
namespace {

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// CreateFileA reports failure as INVALID_HANDLE_VALUE, not null; turning it into kNoHandle gives
// callers a single value to test.
Handle ours(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(handle);
}

bool readable_protection(DWORD protect) {
  // PAGE_GUARD is set alongside a normal protection, so a guarded read-write page would pass the
  // test below although touching it raises an exception.
  if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                     PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

}  // namespace

std::optional<bool> Win32WindowsApi::ask_wow64_process() {
  HMODULE kernel32 = LoadLibraryA("kernel32.dll");
  if (kernel32 == nullptr) return std::nullopt;
  std::optional<bool> answer;
  if (auto* is_wow64 = procedure<BOOL WINAPI(HANDLE, PBOOL)>(kernel32, "IsWow64Process")) {
    BOOL wow64 = FALSE;
    // A call that fails counts as a definite false; only a missing library or entry leaves the
    // optional empty.
    answer = is_wow64(GetCurrentProcess(), &wow64) && wow64;
  }
  FreeLibrary(kernel32);
  return answer;
}

std::uint32_t Win32WindowsApi::platform_id() {
  OSVERSIONINFOA version{};
  // GetVersionExA uses this size to recognise the structure and fails if it is not set.
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&version)) return 0;
#pragma GCC diagnostic pop
  return version.dwPlatformId;
}

std::string Win32WindowsApi::windows_directory() {
  char folder[129] = {};
  const UINT n = GetWindowsDirectoryA(folder, 128);
  // On success the count excludes the terminator, so "C:\Windows" gives 10. A buffer that is too
  // small gives the needed size instead, so 128 or more means that the folder was not written.
  return n == 0 || n >= 128 ? std::string() : std::string(folder, n);
}

bool Win32WindowsApi::file_exists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A directory of that name does not count as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Handle Win32WindowsApi::open_device(const std::string& path, DeviceSharing sharing) {
  // A share mode of 0 makes further opens of the device fail until this handle is closed.
  const DWORD share = sharing == DeviceSharing::shared_read_write ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  return ours(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Win32WindowsApi::device_control(Handle device, std::uint32_t code, std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> output, std::uint32_t& returned) {
  DWORD bytes = 0;
  // The const_cast is needed because the API declares its input buffer as non-const. Without an
  // OVERLAPPED structure the call waits for the driver, and the byte count pointer must not be
  // null.
  const BOOL done = DeviceIoControl(native(device), code, const_cast<std::uint8_t*>(input.data()),
                                    static_cast<DWORD>(input.size()), output.data(),
                                    static_cast<DWORD>(output.size()), &bytes, nullptr);
  returned = bytes;
  return done != FALSE;
}

void Win32WindowsApi::close_device(Handle device) {
  if (device != kNoHandle) CloseHandle(native(device));
}

bool Win32WindowsApi::memory_readable(std::uintptr_t address, std::size_t length) {
  const std::uintptr_t end = address + length;
  // Catches a range that wraps: in 32 bits, 0xFFFFFFF0 + 0x20 gives 0x10. Without this test the
  // loop would not run and the range would pass as readable. A length of 0 does pass without a
  // query.
  if (end < address) return false;
  while (address < end) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) == 0) return false;
    if (region.State != MEM_COMMIT || !readable_protection(region.Protect)) return false;
    // Moves to the end of the region, so a range that spans several regions has each one checked.
    // With a region at 0x1000 of size 0x1000, six bytes from 0x1408 need one query, since 0x2000
    // is past the end.
    address = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}

}  // namespace kv::winapi
