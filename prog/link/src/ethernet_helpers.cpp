/*
 * Finds this computer's IPv4 address, parses dotted address text into a 32-bit number and renders
 * bytes as readable text. A failed interface query or a malformed address throws, so
 * ip_text_to_value never returns false.
 */
#include "kv/prog/link/ethernet_helpers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kv::prog {
namespace {

constexpr int kAddressFields = 4;
constexpr unsigned kFieldLimit = 255;

struct InterfaceListFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool usable_ipv4(const ifaddrs& entry) {
  // An interface can be listed without an address, so the null test must come before the family is
  // read.
  return entry.ifa_addr != nullptr && entry.ifa_addr->sa_family == AF_INET &&
         (entry.ifa_flags & IFF_UP) != 0 && (entry.ifa_flags & IFF_LOOPBACK) == 0;
}

[[noreturn]] void bad_address(std::string_view text) {
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid IP address");
}

}  // namespace

void get_local_ip_address(ShortStr255& text) {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) throw std::system_error(errno, std::generic_category(), "getifaddrs");
  // Owns the list from here on, so the early return frees it too.
  const std::unique_ptr<ifaddrs, InterfaceListFree> list(raw);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (!usable_ipv4(*entry)) continue;
    char dotted[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr) {
      text = dotted;
      return;
    }
  }
  text = "127.0.0.1";
}

bool ip_text_to_value(std::uint32_t& value, std::string_view text) {
  std::string digits(text);
  std::replace(digits.begin(), digits.end(), ' ', '0');
  std::uint32_t result = 0;
  const char* cursor = digits.data();
  const char* const end = digits.data() + digits.size();
  for (int field = 0; field < kAddressFields; ++field) {
    if (field != 0) {
      if (cursor == end || *cursor != '.') bad_address(text);
      ++cursor;
    }
    unsigned number = 0;
    const auto [next, error] = std::from_chars(cursor, end, number);
    if (error != std::errc() || next == cursor || number > kFieldLimit) bad_address(text);
    result = result << 8 | number;
    cursor = next;
  }
  if (cursor != end) bad_address(text);
  // Stored only once the whole text has passed, so a throw leaves the caller's value alone.
  value = result;
  return true;
}

void printable_bytes_text(std::string& text, const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  text.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    // Byte 0x0A becomes "[0A]". A literal "[" is copied unchanged, so the text can't be turned
    // back into bytes with certainty.
    if (b < 32 || b >= 128) {
      text += '[';
      text += kHex[b >> 4];
      text += kHex[b & 0x0F];
      text += ']';
    } else {
      text += static_cast<char>(b);
    }
  }
}

}  // namespace kv::prog
