// Network device discovery and the device-information record that a
// programmer's comma-separated self-description is parsed into.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kv/short_str.h"

namespace kv::ethernet {

// Word n below is the n-th comma-separated word of the device-information text.
struct TDeviceInfo {
  std::int32_t device_type = 0;  // word 2; 255 when not a number
  ShortStr<60> ip_address;       // set by the discovery
  ShortStr<120> device_name;     // word 3
  ShortStr<120> word4;
  bool flag5 = false;  // word 5 as a number
  bool flag6 = false;  // word 6 as a number
  ShortStr<60> word7;
  ShortStr<60> word8;
  ShortStr<60> architecture;       // word 14, or the architecture query
  ShortStr<60> mac_address;        // word 10, or the MAC-address query
  ShortStr<10> first_duration;     // word 11 formatted, or the query
  ShortStr<10> second_duration;    // word 12 formatted, or the query
  ShortStr<30> hardware_revision;  // word 9
  ShortStr<5> rest_text;           // what follows word 14
  ShortStr<30> word13;
};

inline constexpr std::size_t kDeviceListSize = 101;
inline constexpr std::size_t kMaxDiscoveryAnswers = 100;
using DeviceList = std::array<TDeviceInfo, kDeviceListSize>;

// The programmer queries that fill what a type-0 device's text lacks; each
// gives no value when the device did not answer.
struct DeviceInfoQueries {
  std::function<std::optional<ShortStr255>()> architecture;
  std::function<std::optional<ShortStr255>()> mac_address;
  std::function<std::optional<ShortStr255>()> first_duration;
  std::function<std::optional<ShortStr255>()> second_duration;
};

// Leaves the record alone unless the text begins with "Kelvane". With
// `query_more`, a type-0 device is asked for the rest.
void parse_device_info(std::string_view text, TDeviceInfo& record, const DeviceInfoQueries* query_more);

// Collects the answers to the last broadcast query into discovered_devices.
void receive_responses_To_Find_Halberds(std::uint32_t timeout_ms);
DeviceList& discovered_devices();
std::int32_t get_discovered_device_count();
void set_discovered_device_count(std::int32_t count);

}  // namespace kv::ethernet
