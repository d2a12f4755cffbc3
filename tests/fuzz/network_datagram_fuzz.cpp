// Datagrams on the programmers' UDP port: data replies to a request and
// answers to a discovery broadcast, from any host on the network. The input
// is a run of datagrams, each a length byte, a sender byte and its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "datagram.h"
#include "discovery_answers.h"

using namespace kv::ethernet;
using namespace kv::ethernet::ethernet_detail;

namespace {

constexpr std::uint16_t kDevicePort = 8738;
constexpr std::uint16_t kQueryNumber = 0x1234;

Datagram datagram_of(const std::uint8_t* bytes, std::size_t length, std::uint8_t sender) {
  Datagram d;
  d.length = std::min(length, d.bytes.size());
  std::copy_n(bytes, d.length, d.bytes.begin());
  static const char* const kAddresses[] = {"192.0.2.1", "192.0.2.2", " 192.0.2.3 ", ""};
  d.address = kAddresses[sender & 3];
  d.port = (sender & 4) != 0 ? kDevicePort : 4370;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<DiscoveryAnswer> answers;
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 2);
    const Datagram d = datagram_of(data + at + 2, length, data[at + 1]);
    at += 2 + length;

    ReplyBuffer reply;
    take_data_reply(d, reply);
    if (reply.length < 0 || static_cast<std::size_t>(reply.length) > d.length) __builtin_trap();
    (void)d.message_type();
    (void)d.request_number();
    if (answers.size() < kMaxDiscoveryAnswers && answers_broadcast(d, kDevicePort, kQueryNumber))
      answers.push_back(discovery_answer_of(d));
  }
  static DeviceList devices;
  std::int32_t count = -1;
  merge_discovery_answers(answers, devices, count);
  if (count < 0 || count > static_cast<std::int32_t>(answers.size())) __builtin_trap();
  for (std::int32_t i = 0; i < count; ++i)
    if (devices[static_cast<std::size_t>(i)].ip_address.empty()) __builtin_trap();
  return 0;
}
