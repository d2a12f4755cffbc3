// What a discovery takes from the datagrams that answer its broadcast: any
// host on the network may send them, so each step is a function of the
// bytes alone.
#pragma once

#include <cstdint>
#include <vector>

#include "datagram.h"
#include "kv/ethernet/device_info.h"
#include "kv/short_str.h"

namespace kv::ethernet::ethernet_detail {

struct DiscoveryAnswer {
  ShortStr<30> address;
  ShortStr255 text;  // the whole datagram; empty for an acknowledgement
};

// A device's answer to the broadcast of request `number` sent to `port`:
// data or an acknowledgement from that port with that number, and not
// another host's query (which carries the "Server" marker).
bool answers_broadcast(const Datagram& d, std::uint16_t port, std::uint16_t number);
DiscoveryAnswer discovery_answer_of(const Datagram& d);
// Rebuilds the list: one entry per address, in the order they answered,
// each parsed from every answer of its address (the last one winning).
void merge_discovery_answers(const std::vector<DiscoveryAnswer>& answers, DeviceList& devices,
                             std::int32_t& count);

}  // namespace kv::ethernet::ethernet_detail
