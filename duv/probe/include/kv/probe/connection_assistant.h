// The connection assistant: a host dialog over the Java link that offers
// every known probe and port, the shift frequencies and the reset delay,
// and returns the user's new choice, a refresh request or an abort.
#pragma once

#include <cstdint>
#include <string>

namespace kv::probe {

inline constexpr std::int32_t kAssistantGoOn = 3;
inline constexpr std::int32_t kAssistantGiveUp = 4;
inline constexpr std::int32_t kAssistantRefresh = 1;

struct AssistantSelection {
  std::uint8_t group = 0;
  std::uint8_t index = 0;
};

// The group and index preselected for a port number.
AssistantSelection assistant_selection_of_port(std::int32_t port);
// The port of a group and index; 0 when the host's pair names no port.
std::int32_t assistant_port_of_selection(std::uint8_t group, std::uint8_t index);
std::int32_t assistant_interface_kind_of_group(std::uint8_t group);
std::uint8_t delay_to_speed_index(std::uint32_t delay);
// Entry i of the USB probe speed list and of the other probes' list.
std::string usb_speed_entry(std::uint32_t i);
std::string shift_speed_entry(std::uint32_t i);

// What the host's interface-state record tells of the target: the device
// name the request carries and the architecture, which decides whether the
// speed part is offered (not for ARCHQUELV, ARCHZUNFO, ARCHGAVRIL,
// ARCHMIRTOK, ARCHPIKRA, ARCHTVXV1).
void set_assistant_target(std::string device_name, std::string architecture);
bool assistant_offers_speeds();
// Ports of a port-table class as the assistant counts them.
std::int32_t port_count_of_class(std::int32_t class_code);

void set_connection_assistant_enabled(bool enabled);
bool connection_assistant_enabled();

void show_connection_assistant(std::uint8_t mode);
std::int32_t read_connection_assistant_reply();
bool refresh_ports();
std::int32_t connect_with_dialog(bool reset_probe);

}  // namespace kv::probe
