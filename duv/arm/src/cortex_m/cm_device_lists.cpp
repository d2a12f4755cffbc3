// The built-in device-name lists that pick the unsecure and low-power
// variants of the device defaults. A name belongs to a list when, upper-cased,
// it contains one of the list's strings.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "kv/arm/cortex_m.h"
#include "kv/kstring.h"

namespace kv::arm {
namespace {

// Part-number prefixes of the parts whose flash module is an FTMRE (with the
// reset-held unsecure) or an FTMRA, and the complete numbers of the parts
// whose low-power modes run at 50 MHz. Upper case.
constexpr std::array<std::string_view, 3> kFtmreRhPrefixes = {"KVS08RE", "KVS16RE", "KVS24RE"};
constexpr std::array<std::string_view, 2> kFtmraPrefixes = {"KVS08RA", "KVS12RA"};
constexpr std::array<std::string_view, 12> kLowPower50MhzParts = {
    "KVL50M032LF", "KVL50M032LH", "KVL50M064LF", "KVL50M064LH", "KVL50M064LK", "KVL50M128LF",
    "KVL50M128LH", "KVL50M128LK", "KVL50M256LH", "KVL50M256LK", "KVL50M256LL", "KVL50M256MC",
};

template <std::size_t N>
bool name_in_list(std::string_view name, const std::array<std::string_view, N>& list) {
  if (name.empty()) return false;
  const std::string upper = upper_case(name);
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view entry) { return upper.find(entry) != std::string::npos; });
}

template <std::size_t N>
std::vector<std::string> to_vector(const std::array<std::string_view, N>& list) {
  return {list.begin(), list.end()};
}

}  // namespace

bool is_ftmre_rh_device(std::string_view name) { return name_in_list(name, kFtmreRhPrefixes); }
bool is_ftmra_device(std::string_view name) { return name_in_list(name, kFtmraPrefixes); }
bool is_50mhz_low_power_device(std::string_view name) { return name_in_list(name, kLowPower50MhzParts); }

void install_cortex_m_device_name_lists() {
  set_default_device_name_lists(
      {to_vector(kFtmreRhPrefixes), to_vector(kFtmraPrefixes), to_vector(kLowPower50MhzParts)});
}

}  // namespace kv::arm
