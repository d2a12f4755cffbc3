// The Java-link report of the stored network addresses (request 11/1).
#include "kv/javalink.h"
#include "kv/transport/port_table.h"
#include "kv/transport/wdusb_kit.h"
#include "kv/unit_state.h"

using kv::hostlink::javalink_begin_request;
using kv::hostlink::javalink_get_string;
using kv::hostlink::javalink_get_word;
using kv::hostlink::javalink_put_byte;
using kv::hostlink::javalink_put_string;
using kv::hostlink::javalink_put_word;
using kv::hostlink::KV_Javalink_Transmit;

namespace kv::transport {
namespace {

constexpr std::uint16_t kReportNetworkPorts = 11;
constexpr std::uint16_t kReportNetworkPortsVariant = 1;

struct NetworkReportState {
  // The last answer that was read completely; a failed report leaves it alone.
  NetworkPortsAnswer answer;
};

NetworkReportState& state() {
  static UnitState<NetworkReportState> s;
  return *s;
}

}  // namespace

// Sends the request pair, the count, the addresses and the count again, then reads back three
// words and a text. With 300 stored addresses, the first 255 are sent. Returns false if the
// transmission fails or any part of the answer cannot be read.
bool javalink_report_network_ports() {
  // The count travels as one byte, and each address with it: at most 255.
  const auto count = static_cast<std::uint8_t>(std::min<std::int32_t>(stored_network_port_count(), 255));
  javalink_begin_request();
  javalink_put_word(kReportNetworkPorts);
  javalink_put_word(kReportNetworkPortsVariant);
  javalink_put_byte(count);
  // The loop variable is wider than the count on purpose: a one-byte n would wrap from 255 to 0
  // and the loop would never end.
  for (std::int32_t n = 1; n <= count; ++n) javalink_put_string(get_stored_network_port(n).view());
  javalink_put_byte(count);
  if (!KV_Javalink_Transmit()) return false;
  NetworkPortsAnswer answer;
  // The parts are read in the order they arrive, and the first failure stops the chain. They go
  // into a local answer, so a half-read one never replaces the stored one.
  const bool read = javalink_get_word(answer.values[0]) && javalink_get_word(answer.values[1]) &&
                    javalink_get_word(answer.values[2]) && javalink_get_string(answer.text);
  if (read) state().answer = answer;
  return read;
}

const NetworkPortsAnswer& network_ports_answer() { return state().answer; }

}  // namespace kv::transport
