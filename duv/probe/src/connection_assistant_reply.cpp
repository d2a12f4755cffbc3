// The connection assistant's reply: the user's port, speed and reset delay,
// applied at once.
#include <string>

#include "kv/javalink.h"
#include "kv/kstring.h"
#include "kv/probe/connection_assistant.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/port_table.h"

using kv::hostlink::javalink_check_reply;
using kv::hostlink::javalink_get_boolean;
using kv::hostlink::javalink_get_byte;
using kv::hostlink::javalink_get_string;
using kv::hostlink::javalink_get_word;
using kv::transport::connection_settings;
using kv::transport::invalidate_port_list;
using kv::transport::LOAD_PORT_DRIVER;
using kv::transport::port_list_valid;
using kv::transport::refresh_port_list;
using kv::transport::restore_pci_delays;
using kv::transport::store_frequency_setting;

namespace kv::probe {
namespace {
// Reads the user's answer field by field, stores it in the shared connection settings and loads
// the driver of the chosen port. Speed and delay are read under the same assistant_offers_speeds
// test that puts them into the request, so its answer must not change between the two. The result
// byte goes back to the caller, which on a refresh calls refresh_ports and asks again.
constexpr std::uint8_t kDefaultSpeedIndex = 5;
}  // namespace

std::int32_t read_connection_assistant_reply() {
  std::uint16_t word = 0;
  // Without a readable reply the settings stay as they are and the caller goes on with them.
  if (!javalink_check_reply() || !javalink_get_word(word)) return kAssistantGoOn;
  std::uint8_t result = kAssistantGoOn;
  std::uint8_t group = 0;
  std::uint8_t index = 0;
  // The value of this second word is not used; reading it brings the result byte next.
  javalink_get_word(word);
  javalink_get_byte(result);
  javalink_get_byte(group);
  javalink_get_byte(index);
  std::uint8_t speed_index = kDefaultSpeedIndex;
  auto& settings = connection_settings();
  if (assistant_offers_speeds()) {
    bool delay_on = false;
    ShortStr255 delay_text;
    // An unreadable speed means entry 0, whereas the default 5 stands when no speeds were offered.
    if (!javalink_get_byte(speed_index)) speed_index = 0;
    javalink_get_boolean(delay_on);
    javalink_get_string(delay_text);
    std::uint16_t delay = 0;
    // A text that is no number leaves the delay as it was instead of storing
    // the parser's failure position.
    if (!delay_on)
      settings.reset_delay = 0;
    else if (str_to_word(delay_text.view(), delay))
      settings.reset_delay = delay;
    else
      debug_log("Connection assistant: reset delay \"" + delay_text.str() + "\" is not a number, kept");
  }
  const std::int32_t port = assistant_port_of_selection(group, index);
  if (port == 0) {
    debug_log("Connection assistant: group " + std::to_string(group) + " index " + std::to_string(index) +
              " names no port, connection unchanged");
    return kAssistantGoOn;
  }
  // A nonzero port proves that the group is in the table, so the kind cannot be the 0 of an
  // unknown group.
  const std::int32_t kind = assistant_interface_kind_of_group(group);
  settings.interface_selection = kind;
  settings.port_number = static_cast<std::uint16_t>(port);
  LOAD_PORT_DRIVER(static_cast<std::uint16_t>(port));
  store_frequency_setting(kind, port, speed_index);
  restore_pci_delays();
  return result;
}

// The old list is invalidated first, so that a true answer speaks for the new scan.
bool refresh_ports() {
  invalidate_port_list();
  refresh_port_list();
  return port_list_valid();
}

}  // namespace kv::probe
