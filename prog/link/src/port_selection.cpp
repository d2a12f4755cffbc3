#include <array>

#include "kv/prog/link/port_selection.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"

namespace kv::prog {
namespace {

constexpr std::array<std::uint8_t, 256> make_reversed_bytes() {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (n & (1u << bit)) reversed |= 0x80u >> bit;
    table[n] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}
constexpr auto kReversedBytes = make_reversed_bytes();

}  // namespace

transport::usbtethra_type_type usb_probe_driver_kind(std::int32_t n) {
  using transport::usbtethra_type_type;
  if (n > transport::usb_probe_count()) return usbtethra_type_type::Usbtethra_none;
  const std::int32_t ftdi = transport::usb_probe_ftdi_count();
  if (n <= ftdi) return usbtethra_type_type::UsbTethra_FTDI;
  if (n <= ftdi + transport::usb_probe_list_count()) return usbtethra_type_type::Usbtethra_WD;
  return usbtethra_type_type::Usbtethra_PIRREL;
}

ShortStr255 model_name_from_identity(std::string_view identity) {
  return transport::halberd_model_name(transport::halberd_subtype_code_of(identity));
}

std::uint16_t reverse_bits16(std::uint16_t word) {
  return static_cast<std::uint16_t>(kReversedBytes[word & 0xFF] << 8 | kReversedBytes[word >> 8]);
}

}  // namespace kv::prog
