// Collection of the answers to a discovery broadcast into the device list.
#include <algorithm>
#include <string>
#include <vector>

#include "datagram.h"
#include "discovery_answers.h"
#include "ethernet_state.h"
#include "kv/internal/discovery_controls.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::ethernet {

using namespace ethernet_detail;

namespace {

// A request with no command has 5 header bytes, then the marker's leading byte 7 at offset 5, so
// the text "Server" starts at offset 6.
constexpr std::size_t kMarkerOffset = 6;
constexpr std::string_view kMarkerText = "Server";

// Another host's query on the wire, not a device's answer.
bool is_foreign_query(const Datagram& d) {
  // Requests and data replies share message type 3, so only the marker tells them apart. The
  // comparison reads bytes 6 to 11, hence at least 12 bytes are needed.
  if (d.message_type() != kMessageData || d.length <= kMarkerOffset + kMarkerText.size() - 1) return false;
  std::string_view at_marker(reinterpret_cast<const char*>(d.bytes.data()) + kMarkerOffset,
                             kMarkerText.size());
  return at_marker == kMarkerText;
}

std::vector<DiscoveryAnswer> collect_answers(std::uint32_t timeout_ms) {
  const std::uint16_t port = state().broadcast_port;
  const std::uint16_t number = state().broadcast_request_number;
  // Anyone may answer a broadcast, but only from the device port and with the query's number.
  const DatagramFilter is_answer = [port, number](const Datagram& d) {
    return answers_broadcast(d, port, number);
  };
  std::vector<DiscoveryAnswer> answers;
  std::size_t device_texts = 0;
  Datagram datagram;
  const std::uint32_t wait_ms = std::max(timeout_ms, state().least_discovery_wait_ms);
  // The deadline is computed anew in each round, so every accepted answer restarts the full wait,
  // while ignored datagrams do not. Acknowledgements count towards the limit of 100 answers but
  // not towards the awaited device texts.
  while (answers.size() < kMaxDiscoveryAnswers && device_texts < state().discovery_answers_awaited &&
         wait_for_datagram(datagram, kQueryDatagramLimit, deadline_after_ms(wait_ms), is_answer)) {
    if (datagram.type_low_byte() == kMessageData) ++device_texts;
    answers.push_back(discovery_answer_of(datagram));
  }
  return answers;
}

}  // namespace

namespace ethernet_detail {

bool answers_broadcast(const Datagram& d, std::uint16_t port, std::uint16_t number) {
  // A datagram shorter than 4 bytes reads as type 0 and is therefore refused.
  const std::uint8_t type = d.type_low_byte();
  return (type == kMessageData || type == kMessageAccepted) && d.port == port &&
         d.request_number() == number && !is_foreign_query(d);
}

DiscoveryAnswer discovery_answer_of(const Datagram& d) {
  DiscoveryAnswer answer;
  // Kept for an acknowledgement too, so a device that sent no text still gets a list entry.
  answer.address = d.address;
  if (d.type_low_byte() == kMessageData)
    answer.text =
        std::string_view(reinterpret_cast<const char*>(d.bytes.data()), std::min(d.length, d.bytes.size()));
  return answer;
}

void merge_discovery_answers(const std::vector<DiscoveryAnswer>& answers, DeviceList& devices,
                             std::int32_t& count) {
  // The first pass settles which addresses are listed and the second fills their records. Answers
  // from A, B and A give two entries, with A's record parsed twice.
  count = 0;
  for (const DiscoveryAnswer& answer : answers) {
    const std::string address = trim_string(answer.address);
    // The limit of 100 is below the list's 101 entries, so the append below stays inside the
    // array.
    if (address.empty() || count >= static_cast<std::int32_t>(kMaxDiscoveryAnswers)) continue;
    bool known = false;
    for (std::int32_t i = 0; i < count && !known; ++i) known = devices[i].ip_address == address;
    if (!known) devices[count++].ip_address = address;
  }
  for (const DiscoveryAnswer& answer : answers) {
    std::string_view text = answer.text.view();
    // The stored text still begins with the 6-byte reply header. The minimum keeps an
    // acknowledgement's empty text valid; it stays empty and the parser then leaves the record
    // alone.
    text.remove_prefix(std::min(text.size(), sizeof(ReplyHeader)));
    for (std::int32_t i = 0; i < count; ++i)
      if (devices[i].ip_address == answer.address) parse_device_info(text, devices[i], nullptr);
  }
}

}  // namespace ethernet_detail

void receive_responses_To_Find_Halberds(std::uint32_t timeout_ms) {
  EthernetState& s = state();
  // Without a socket the previous list and the request number stay as they are.
  if (s.socket == nullptr) return;
  if (debug_log_active())
    debug_log("receive_responses_To_Find_Halberds(timeout=" + std::to_string(timeout_ms) + "mS)");
  merge_discovery_answers(collect_answers(timeout_ms), s.devices, s.device_count);
  next_request_number();
}

DeviceList& discovered_devices() { return state().devices; }
std::int32_t get_discovered_device_count() { return state().device_count; }
// Changes only the count; the entries keep their contents.
void set_discovered_device_count(std::int32_t count) { state().device_count = count; }

namespace internal {

void set_discovery_wait(std::uint32_t wait_ms, std::size_t answers) {
  state().least_discovery_wait_ms = wait_ms;
  // Capped at the number of answers a collection can hold. With 0 a collection ends at once and
  // the list becomes empty.
  state().discovery_answers_awaited = std::min(answers, kMaxDiscoveryAnswers);
}

}  // namespace internal

}  // namespace kv::ethernet
