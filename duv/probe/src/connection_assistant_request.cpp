// The connection assistant's request: the port groups with their ports, the
// current choice and the shift-frequency lists.
#include <array>
#include <string>
#include <string_view>

#include "assistant_state.h"
#include "kv/javalink.h"
#include "kv/kstring.h"
#include "kv/probe/connection_assistant.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/constdat.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"
#include "kv/unit_state.h"

using kv::hostlink::javalink_begin_request;
using kv::hostlink::javalink_put_boolean;
using kv::hostlink::javalink_put_byte;
using kv::hostlink::javalink_put_string;
using kv::hostlink::javalink_put_word;
using kv::hostlink::KV_Javalink_Transmit;
using kv::transport::connection_settings;
using kv::transport::frequency_for_port;
using kv::transport::get_port_description;
using kv::transport::port_class_by_code;
using kv::transport::port_class_from_base;
using kv::transport::port_list_valid;
using kv::transport::port_present;
using kv::transport::PortClass;
using kv::transport::refresh_port_list;

namespace kv::probe {
namespace probe_detail {
// Builds the assistant's request and translates between port numbers and the group and index the
// user sees. A group's position in kGroups is the number sent and received, and its class code
// leads to the port table for base and limit. show_connection_assistant writes the fields in a
// fixed order and transmits them at the end; the reply is turned back into a port and an interface
// kind through the same table. Device name and architecture sit in the shared state, so
// set_assistant_target must run before the request that is to use them.
AssistantState& assistant_state() {
  static UnitState<AssistantState> s;
  return *s;
}
}  // namespace probe_detail

namespace {

using probe_detail::assistant_state;

// The port classes the assistant offers, in its order; their ports come from the port table's classes.
struct AssistantGroup {
  std::string_view name;
  std::int32_t class_code;
  std::int32_t interface_kind;
};

// Reordering the rows renumbers the groups on the link. Class code and interface kind do not run
// in step: group 2 has kind 4 and group 3 has kind 3.
constexpr std::array<AssistantGroup, 7> kGroups{{
    {"USB Tethra - USB Port", 3, 1},
    {"Halberd - Serial Port", 4, 2},
    {"Halberd - USB Port", 5, 4},
    {"Halberd - Ethernet Port", 6, 3},
    {"Quiver - USB Port", 7, 5},
    {"Quiver - Ethernet Port", 8, 6},
    {"Lumet - USB Port", 9, 7},
}};

// A class code added to kGroups must exist in the port table, because the pointer is dereferenced
// at once.
const PortClass& class_of_group(const AssistantGroup& group) { return *port_class_by_code(group.class_code); }

constexpr std::array<std::string_view, 6> kArchitecturesWithoutSpeeds{"ARCHQUELV",  "ARCHZUNFO", "ARCHGAVRIL",
                                                                      "ARCHMIRTOK", "ARCHPIKRA", "ARCHTVXV1"};
constexpr std::int32_t kSerialPortsShown = 4;
constexpr std::uint32_t kUsbSpeedCount = 32;
constexpr std::uint32_t kShiftSpeedCount = 39;

const char* kTitle = "Kelvane Connection Assistant";
const char* kExplanation =
    "An error occured while connecting to the interface hardware or target specified in the Launch "
    "Configuration "
    "Dialog. For this launch, you may retry/re-specify the connection with the following parameters:";

std::string left_padded(std::string text, std::size_t width) {
  while (text.size() < width) text.insert(text.begin(), ' ');
  return text;
}

}  // namespace

// A class base preselects the first port of its class.
AssistantSelection assistant_selection_of_port(std::int32_t port) {
  const PortClass* c = port_class_from_base(port);
  // A port without a class skips the loop and falls through to the first entry of the first group.
  for (std::uint8_t g = 0; c != nullptr && g < kGroups.size(); ++g) {
    if (kGroups[g].class_code != c->class_code) continue;
    // Ports count from base + 1, so base + 3 is index 2. The base itself would give -1 and is
    // mapped to 0.
    const std::int32_t index = port == c->base ? 0 : port - c->base - 1;
    return {g, static_cast<std::uint8_t>(index)};
  }
  // Parallel ports and their cards are not offered: nothing is preselected.
  return {0, 0};
}

std::int32_t assistant_port_of_selection(std::uint8_t group, std::uint8_t index) {
  if (group >= kGroups.size()) return 0;
  // An index of 255 is taken as the first port of the group.
  const std::int32_t i = index == 255 ? 0 : index;
  // An index past its group would open a port of another class with the wrong kind.
  const PortClass& c = class_of_group(kGroups[group]);
  // The limit is the class's max_index, not the number of ports present, so a port that has since
  // vanished still gets its number.
  if (i >= c.max_index) return 0;
  return c.base + 1 + i;
}

std::int32_t assistant_interface_kind_of_group(std::uint8_t group) {
  return group < kGroups.size() ? kGroups[group].interface_kind : 0;
}

// Inverse of the numbering in shift_speed_entry: delays 0 to 31 are their own index, and above
// that each index covers a doubling.
std::uint8_t delay_to_speed_index(std::uint32_t delay) {
  if (delay <= 31) return static_cast<std::uint8_t>(delay);
  std::uint8_t index = 32;
  // A delay of 100 is not below 64 but is below 128, which gives index 33. The last index is 38,
  // for 2048 to 4095; from 4096 on the answer is 0.
  for (std::uint32_t limit = 64; limit <= 4096; limit *= 2, ++index)
    if (delay < limit) return index;
  return 0;
}

std::string usb_speed_entry(std::uint32_t i) {
  // Both rates fall with i + 1: entry 3 shows 0.25 and 6.25. The second is padded to five
  // characters so that it lines up with 25.00.
  return " (" + std::to_string(i) + ")  :  Tethra = " + real_to_str(1.0 / (i + 1), 4, 2).str() +
         "Mhz  ,  Tethra FX = " + left_padded(real_to_str(25.0 / (i + 1), 5, 2).str(), 5) +
         "Mhz  ,  KESSUM = 0.25Mhz";
}

std::string shift_speed_entry(std::uint32_t i) {
  // From entry 32 on the number shown is a power of two: 64 for entry 32, 4096 for entry 38.
  const std::uint32_t n = i < 32 ? i : 64u << (i - 32);
  // The upper entries calculate with one step less than they show: entry 32 uses 63 steps, so 50 /
  // 131 gives 0.382, while entry 0 gives 50 / 5, or 10 MHz.
  const std::uint32_t steps = i < 32 ? i : n - 1;
  return " (" + std::to_string(n) +
         ")  :  Shift Frequency =  " + real_to_str(50.0 / (2.0 * steps + 5), 5, 3).str() + "Mhz";
}

void set_assistant_target(std::string device_name, std::string architecture) {
  assistant_state().device_name = std::move(device_name);
  assistant_state().architecture = std::move(architecture);
}

// The match is exact, and an architecture that is not listed gets the speeds. Request and reply
// both depend on this answer for their layout.
bool assistant_offers_speeds() {
  for (const std::string_view arch : kArchitecturesWithoutSpeeds)
    if (assistant_state().architecture == arch) return false;
  return true;
}

std::int32_t port_count_of_class(std::int32_t class_code) {
  // Serial ports are listed as a fixed number, without asking the port list whether they are
  // present.
  if (class_code == 4) return kSerialPortsShown;
  const PortClass* pc = port_class_by_code(class_code);
  if (pc == nullptr) return 0;
  try {
    // A valid list is reused, so the groups of one request need not each trigger a new scan.
    if (!port_list_valid()) refresh_port_list();
    std::int32_t n = 0;
    while (n < pc->max_index && port_present(pc->base + n + 1)) ++n;
    // Counting ends at the first gap: with base + 1, base + 2 and base + 4 present the count is 2.
    // This keeps each index equal to its offset from base + 1.
    return n;
  } catch (...) {
    // A failed scan sets the error state but leaves the group empty, so the request can still be
    // completed.
    set_HS_ERROR(kHsBad);
    return 0;
  }
}

void set_connection_assistant_enabled(bool enabled) { assistant_state().enabled = enabled; }
bool connection_assistant_enabled() { return assistant_state().enabled; }

void show_connection_assistant(std::uint8_t mode) {
  javalink_begin_request();
  javalink_put_word(17);
  javalink_put_word(2);
  javalink_put_string(kTitle);
  javalink_put_string(kExplanation);
  javalink_put_byte(mode);
  javalink_put_string(assistant_state().device_name);
  javalink_put_byte(static_cast<std::uint8_t>(kGroups.size()));
  const auto& settings = connection_settings();
  const AssistantSelection current = assistant_selection_of_port(settings.port_number);
  javalink_put_byte(current.group);
  javalink_put_byte(current.index);
  for (const AssistantGroup& group : kGroups) javalink_put_string(group.name);
  for (const AssistantGroup& group : kGroups) {
    // The count goes ahead of its descriptions, and the loop must write exactly that many strings.
    const std::int32_t n = port_count_of_class(group.class_code);
    javalink_put_byte(static_cast<std::uint8_t>(n));
    for (std::int32_t i = 1; i <= n; ++i)
      javalink_put_string(get_port_description(class_of_group(group).base + i).view());
  }
  if (assistant_offers_speeds()) {
    javalink_put_byte(
        delay_to_speed_index(frequency_for_port(settings.interface_selection, settings.port_number)));
    // A delay of 0 stands for switched off, which is also how the reply stores an unticked delay.
    javalink_put_boolean(settings.reset_delay != 0);
    javalink_put_string(std::to_string(settings.reset_delay));
    javalink_put_byte(kUsbSpeedCount);
    for (std::uint32_t i = 0; i < kUsbSpeedCount; ++i) javalink_put_string(usb_speed_entry(i));
    javalink_put_byte(kShiftSpeedCount);
    for (std::uint32_t i = 0; i < kShiftSpeedCount; ++i) javalink_put_string(shift_speed_entry(i));
  }
  KV_Javalink_Transmit();
}

}  // namespace kv::probe
