// Counting, describing, opening and closing ports.
#include <cstring>
#include <mutex>

#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/export_guards.h"
#include "kv/unitwin/port_commands.h"
#include "kv/unitwin/port_descriptions.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/port_open.h"
#include "kv/unitwin/revb_cable.h"
#include "probeport.h"
#include "probeport_api_lock.h"

using namespace kv::unitwin;
using namespace kv::unitwin::export_detail;

namespace {

constexpr std::size_t kMaxAddressLength = 255;

// The list is refreshed at once, and a failure reaches the export's guard.
int32_t count_after_refresh(uint32_t port_class) {
  // Marked stale first so that the refresh does not settle for the list already held; the count is
  // read last, from the renewed list.
  mark_port_list_stale();
  kv::transport::refresh_port_list();
  return port_class_count(port_class);
}

const char* empty_text(TextBuffer& buffer) { return put_text(buffer, ""); }

}  // namespace

extern "C" {

uint8_t reenumerate_all_port_types(void) {
  return catch_all_guard<uint8_t>(0, OnFailure::keep_link, [] {
    mark_port_list_stale();
    // Serial ports carry a mark of their own, so both marks are set before the enumeration; with
    // the first alone, an earlier serial count could be kept.
    mark_serial_ports_uncounted();
    enumerate_all_port_types();
    return uint8_t{1};
  });
}

int32_t get_enumerated_number_of_ports(uint32_t code) {
  // Exceptions are caught here because none may cross into the host through a C interface; the 0
  // is the result given in that case.
  return catch_all_guard<int32_t>(0, OnFailure::fail_link, [code] { return port_count_or_command(code); });
}

const char* get_port_descriptor(uint32_t port_class, uint32_t index) {
  // get_usb_port_device_serial_number writes into this buffer too, so a caller must copy the text
  // before calling either export again.
  TextBuffer& buffer = text_buffers().port_text;
  // Emptied ahead of the guard because the same buffer is its failure result: without this, a
  // failed call would return the text of the previous one.
  empty_text(buffer);
  return catch_all_guard<const char*>(buffer.data(), OnFailure::keep_link, [&] {
    // Comes before the description so that the index is looked up in an enumerated list.
    enumerate_all_port_types();
    return put_text(buffer, describe_class_port(port_class, index).view());
  });
}

const char* get_port_descriptor_short(uint32_t port_class, uint32_t index) {
  // A separate buffer from the long description's, so a caller can hold both texts for a port at
  // once.
  TextBuffer& buffer = text_buffers().short_port_text;
  empty_text(buffer);
  return catch_all_guard<const char*>(buffer.data(), OnFailure::keep_link, [&] {
    enumerate_all_port_types();
    return put_text(buffer, describe_class_port_short(port_class, index).view());
  });
}

int32_t query_number_of_parallel_ports(void) {
  return catch_all_guard<int32_t>(0, OnFailure::fail_link, [] { return count_after_refresh(1); });
}

int32_t query_number_of_usb_devices(void) {
  return catch_all_guard<int32_t>(0, OnFailure::fail_link,
                                  [] { return count_after_refresh(kUsbProbeClass); });
}

const char* get_usb_port_device_serial_number(uint16_t index) {
  TextBuffer& buffer = text_buffers().port_text;
  empty_text(buffer);
  return catch_all_guard<const char*>(buffer.data(), OnFailure::keep_link, [&]() -> const char* {
    // Indexes start at 1: with two probes, 1 and 2 are looked up, while 0 and 3 return the empty
    // text. This export does not enumerate the ports itself, unlike the two descriptor exports.
    if (index < 1 || index > port_class_count(kUsbProbeClass)) return buffer.data();
    return put_text(buffer, kv::transport::get_usb_probe_serial(index).view());
  });
}

void set_local_machine_ip_number(const char* address) {
  catch_all_guard([address] {
    // A null address leaves the current setting alone; it does not clear it.
    if (address == nullptr) return;
    const std::lock_guard<std::mutex> hold(api_lock());
    // Reads at most 255 characters, so text without a terminator cannot run on. Longer text is cut
    // to that length, whereas the path exports refuse it.
    set_local_address(std::string_view(address, ::strnlen(address, kMaxAddressLength)));
  });
}

uint8_t open_port(uint32_t port_class, uint32_t index) {
  return catch_all_guard<uint8_t>(
      0, OnFailure::fail_link, [=] { return open_class_port(port_class, index) ? uint8_t{1} : uint8_t{0}; });
}

void close_port(void) {
  catch_all_guard([] { kv::transport::close_port_driver(); });
}

void init_port(uint16_t port) {
  // The outcome of open_cable_port is dropped, since this export returns nothing; init_port_usb is
  // the variant that reports it.
  command_guard("init_port", [port] { open_cable_port(port); });
}

// An index beyond the USB probes would open a port of another class.
uint8_t init_port_usb(uint16_t index) {
  return command_guard_result<uint8_t>("init_port_usb", [index] {
    const std::optional<uint16_t> port = port_number_of(kUsbProbeClass, index);
    // The order matters: the port number is tested before it is dereferenced, and the probe's last
    // error is read only after the open has succeeded. The export gives 1 only when all three
    // hold.
    return port && open_cable_port(*port) && kv::transport::usb_probe_last_error() == 0;
  });
}

void init_port_address(uint16_t io_address) {
  command_guard("init_port_address", [io_address] { open_cable_port_address(io_address); });
}

}  // extern "C"
