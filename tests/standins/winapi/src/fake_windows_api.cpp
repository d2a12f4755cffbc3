/*
 * Answers the port code's Windows calls from maps and flags that a test fills in beforehand, and
 * changes them as a system would. Handles come from one rising counter, so a device, service, key
 * and kit never share a number, and private maps lead from a handle back to its path or name. Most
 * state-changing calls add a text to the call list before any check, so failed attempts show too;
 * device requests go to their own list, and plain queries leave no text. LowPages supplies real
 * memory for replies that carry 32-bit addresses.
 */
#include "kvtest/fake_windows_api.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kvtest {

using kv::winapi::CreatedService;
using kv::winapi::kNoHandle;
using kv::winapi::StartAnswer;
using Handle = FakeWindowsApi::Handle;

std::vector<std::string> FakeWindowsApi::calls_starting(const std::string& prefix) const {
  std::vector<std::string> matching;
  // Matching is by text alone: "open_service" also finds "open_service_manager", while
  // "open_service " with the trailing space does not.
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) matching.push_back(call);
  return matching;
}

std::optional<bool> FakeWindowsApi::ask_wow64_process() {
  ++wow64_questions;
  return wow64;
}

std::uint32_t FakeWindowsApi::platform_id() { return platform; }
std::string FakeWindowsApi::windows_directory() { return windows_folder; }
bool FakeWindowsApi::file_exists(const std::string& path) { return files.count(path) != 0; }

Handle FakeWindowsApi::open_device(const std::string& path, kv::winapi::DeviceSharing sharing) {
  calls.push_back("open_device " + path +
                  (sharing == kv::winapi::DeviceSharing::exclusive ? " exclusive" : " shared"));
  if (devices.count(path) == 0) return kNoHandle;
  // A device without an entry here opens regardless of services; with one, the service must exist
  // and be running at this moment.
  const auto service = device_services.find(path);
  if (service != device_services.end() &&
      !(services.count(service->second) && services[service->second].running))
    return kNoHandle;
  const Handle handle = new_handle();
  device_paths_[handle] = path;
  open_devices.insert(handle);
  return handle;
}

bool FakeWindowsApi::device_control(Handle device, std::uint32_t code, std::span<const std::uint8_t> input,
                                    std::span<std::uint8_t> output, std::uint32_t& returned) {
  // Set first, so that a refused request reports zero bytes.
  returned = 0;
  const auto path = device_paths_.find(device);
  // Closing keeps the path for later lookups, so the set of open devices decides whether a handle
  // still works.
  if (path == device_paths_.end() || open_devices.count(device) == 0) return false;
  Request request{path->second, code, {input.begin(), input.end()}, output.size()};
  // Recorded before the handler runs, so the handler can already see its own request in the list.
  requests.push_back(request);
  const Reply reply = devices.at(path->second)(code, request.input);
  // A reply longer than the output is cut: 12 bytes into a 4-byte buffer copy 4 and report 4.
  // Bytes are copied even when the reply is not ok.
  const std::size_t n = std::min(reply.bytes.size(), output.size());
  std::copy_n(reply.bytes.begin(), n, output.begin());
  returned = static_cast<std::uint32_t>(n);
  return reply.ok;
}

void FakeWindowsApi::close_device(Handle device) {
  calls.push_back("close_device " + device_paths_[device]);
  open_devices.erase(device);
}

bool FakeWindowsApi::memory_readable(std::uintptr_t address, std::size_t length) {
  // The whole span must lie in a single entry; two adjoining entries do not add up. With an entry
  // of 4096 bytes at 0x1000, 4 bytes at 0x1FFC pass and 5 do not.
  return std::any_of(readable.begin(), readable.end(), [&](const auto& range) {
    return address >= range.first && address + length <= range.first + range.second;
  });
}

Handle FakeWindowsApi::open_service_manager() {
  calls.push_back("open_service_manager");
  if (!manager_rights) return kNoHandle;
  // A later open replaces this handle, and the earlier one then no longer opens or creates
  // services.
  manager_ = new_handle();
  return manager_;
}

Handle FakeWindowsApi::open_service(Handle manager, const std::string& name) {
  calls.push_back("open_service " + name);
  if (manager != manager_ || services.count(name) == 0) return kNoHandle;
  const Handle handle = new_handle();
  service_names_[handle] = name;
  return handle;
}

CreatedService FakeWindowsApi::create_driver_service(Handle manager, const std::string& name,
                                                     const std::string& driver_path) {
  calls.push_back("create_driver_service " + name + " " + driver_path);
  if (manager != manager_) return {};
  // An existing service keeps its driver path and running state; the caller gets no handle, only
  // the flag, and has to open it by name.
  if (services.count(name) != 0) return {kNoHandle, true};
  services[name] = Service{driver_path, false};
  const Handle handle = new_handle();
  service_names_[handle] = name;
  return {handle, false};
}

StartAnswer FakeWindowsApi::start_service(Handle service) {
  const std::string& name = service_names_.at(service);
  calls.push_back("start_service " + name);
  Service& s = services.at(name);
  // Tested before the scripted failure, so a service that already runs reports that even when it
  // is listed as failing to start.
  if (s.running) return StartAnswer::already_running;
  if (services_that_fail_to_start.count(name) != 0) return StartAnswer::failed;
  s.running = true;
  return StartAnswer::started;
}

bool FakeWindowsApi::stop_service(Handle service) {
  const std::string& name = service_names_.at(service);
  calls.push_back("stop_service " + name);
  Service& s = services.at(name);
  // The answer is the state before the stop, so a second stop in a row returns false.
  const bool was_running = s.running;
  s.running = false;
  return was_running;
}

bool FakeWindowsApi::delete_service(Handle service) {
  const std::string name = service_names_.at(service);
  calls.push_back("delete_service " + name);
  // The service goes at once, running or not, but the handle keeps its name so that closing it
  // still works. Starting or stopping through it would throw.
  return services.erase(name) != 0;
}

void FakeWindowsApi::close_service_handle(Handle handle) {
  // The manager has no entry among the service names, so it must be handled before the lookup
  // below, which throws for unknown handles.
  if (handle == manager_) {
    calls.push_back("close_service_handle manager");
    manager_ = kNoHandle;
    return;
  }
  calls.push_back("close_service_handle " + service_names_.at(handle));
  service_names_.erase(handle);
}

Handle FakeWindowsApi::open_machine_key(const std::string& path) {
  calls.push_back("open_machine_key " + path);
  if (locked_keys.count(path) != 0) return kNoHandle;
  // Creates the key empty when absent and leaves existing values alone; reads and writes rely on
  // the entry being there.
  keys[path];
  const Handle handle = new_handle();
  key_paths_[handle] = path;
  return handle;
}

std::optional<std::string> FakeWindowsApi::read_string(Handle key, const std::string& name) {
  const Key& values = keys.at(key_paths_.at(key));
  const auto value = values.find(name);
  if (value == values.end()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&value->second)) return *text;
  // An integer value is returned as decimal text: 888 reads as "888".
  return std::to_string(std::get<std::int32_t>(value->second));
}

void FakeWindowsApi::write_integer(Handle key, const std::string& name, std::int32_t value) {
  calls.push_back("write_integer " + name);
  // Replaces whatever the name held, even a string.
  keys.at(key_paths_.at(key))[name] = value;
}

void FakeWindowsApi::write_string(Handle key, const std::string& name, const std::string& value) {
  calls.push_back("write_string " + name);
  keys.at(key_paths_.at(key))[name] = value;
}

void FakeWindowsApi::close_key(Handle key) {
  calls.push_back("close_key");
  // The values stay in the key; only the handle ends, and using it again throws.
  key_paths_.erase(key);
}

Handle FakeWindowsApi::kit_create() {
  calls.push_back("kit_create");
  if (!kit.loads) return kNoHandle;
  ++kit.objects;
  kit_handle_ = new_handle();
  return kit_handle_;
}

void FakeWindowsApi::kit_open_driver(Handle) {
  calls.push_back("kit_open_driver");
  kit.driver_open = true;
}

// Hardware counts as active only between opening and closing the driver, whatever the test
// scripted.
bool FakeWindowsApi::kit_active_hw(Handle) { return kit.driver_open && kit.active; }
std::int32_t FakeWindowsApi::kit_lpt_count(Handle) { return static_cast<std::int32_t>(kit.lpt_bases.size()); }

void FakeWindowsApi::kit_select_lpt(Handle, std::int32_t lpt) {
  calls.push_back("kit_select_lpt " + std::to_string(lpt));
  kit.selected = lpt;
}

std::uint16_t FakeWindowsApi::kit_lpt_base(Handle) {
  // Ports count from 1. With nothing selected, 0 - 1 becomes a huge unsigned index, fails the
  // range test below and gives base 0.
  const auto index = static_cast<std::size_t>(kit.selected - 1);
  return index < kit.lpt_bases.size() ? kit.lpt_bases[index] : 0;
}

void FakeWindowsApi::kit_set_hard_access(Handle, bool on) { kit.hard_access = on; }

void FakeWindowsApi::kit_close_driver(Handle) {
  calls.push_back("kit_close_driver");
  kit.driver_open = false;
}

void FakeWindowsApi::kit_free(Handle handle) {
  calls.push_back("kit_free");
  // Only the latest kit's handle lowers the count, so a kit left unfreed keeps it above zero.
  if (handle == kit_handle_) --kit.objects;
}

LowPages::LowPages(std::size_t pages) : size_(pages * 4096) {
  // MAP_32BIT keeps the mapping in the low 2 GiB, so the narrowing cast below loses nothing.
  // Anonymous pages start out zeroed.
  void* memory =
      ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  // Throwing here means the destructor never runs on a failed mapping.
  if (memory == MAP_FAILED) throw std::runtime_error("no memory below 4 GiB");
  base_ = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(memory));
}

LowPages::~LowPages() { ::munmap(reinterpret_cast<void*>(std::uintptr_t{base_}), size_); }

std::uint32_t LowPages::word(std::size_t offset) const {
  std::uint32_t value = 0;
  // Copying bytes allows unaligned offsets. The offset is not checked: offset + 4 must stay within
  // the size.
  std::memcpy(&value, reinterpret_cast<const void*>(std::uintptr_t{base_} + offset), sizeof value);
  return value;
}

void LowPages::set_word(std::size_t offset, std::uint32_t value) {
  std::memcpy(reinterpret_cast<void*>(std::uintptr_t{base_} + offset), &value, sizeof value);
}

void LowPages::set_half_word(std::size_t offset, std::uint16_t value) {
  // Writes two bytes and leaves the neighbouring half word as it was, so adjacent 16-bit entries
  // can be set one by one.
  std::memcpy(reinterpret_cast<void*>(std::uintptr_t{base_} + offset), &value, sizeof value);
}

}  // namespace kvtest
