// The session and region commands of the extended firmware, each on the
// scrambled channel.
#include <algorithm>

#include "kv/probe/boot_regions.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/scrambled_channel_format.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"

using kv::transport::TransportKind;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::probe {
namespace {

namespace channel = scrambled_channel;
constexpr std::uint8_t kTypedPacket = 26;

// Stores the value most significant byte first and returns the index behind it, so calls can be
// chained: 0x000F8000 put at 1 fills p[1] to p[4] with 00 0F 80 00 and returns 5.
std::size_t put_long(std::size_t at, std::uint32_t value) {
  auto& p = probe_parameter_buffer();
  for (int shift = 24; shift >= 0; shift -= 8) p[at++] = static_cast<std::uint8_t>(value >> shift);
  return at;
}

std::uint8_t region_code(std::uint8_t kind) {
  if (kind == kProgrammerBootstrap) return 5;
  if (kind == kProgrammerApplication) return 1;
  return 0;
}

bool fx_probe_with_extended_firmware() {
  return probe_transport_kind() == TransportKind::usb_probe &&
         usb_probe_subtype() == usbtethra_subtype_type::subtype_universal_fx && extended_probe_firmware();
}

// One scrambled reply byte in clear, 0xFF when none came.
std::uint8_t scrambled_reply_byte() {
  // 0 is the reply that means success, so a missing reply has to become something else. Position 0
  // of the key stream is used, so only the first byte of a reply can be decoded here.
  if (!hs_error_good() || probe_bytes_available() == 0) return 0xFF;
  return unscramble_probe_byte(receive_probe_byte(), 0);
}

// Sends one block write: 7 parameter bytes (code, address, count) and the data behind them. The
// count has 16 bits and the whole command must fit one probe packet; write_boot_region_block cuts
// its chunks to keep both limits.
bool write_region_bytes(std::uint8_t kind, std::span<const std::uint8_t> bytes, std::uint32_t address) {
  auto& p = probe_parameter_buffer();
  p[0] = region_code(kind);
  std::size_t at = put_long(1, address);
  p[at++] = static_cast<std::uint8_t>(bytes.size() >> 8);
  p[at++] = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
  start_scrambled_command(channel::kWriteRegionBytes);
  send_scrambled_parameters(at + bytes.size());
  // The handshake is tested after the reply is read, because reading can itself turn HS_ERROR bad.
  return scrambled_reply_byte() == 0 && hs_error_good();
}

}  // namespace

bool begin_boot_region_session() {
  auto& p = probe_parameter_buffer();
  p[0] = channel::kSessionKey;
  std::size_t n = 1;
  if (fx_probe_with_extended_firmware()) {
    // Indexed by the result of query_probe_run_mode, which is 0, 1 or 2; a new result there needs
    // an entry here. Modes 1 and 2 go back to the probe as the codes it answers with, 5 and 6.
    static constexpr std::uint8_t kRunModeCodes[] = {0, channel::kRunModeMaxIIVariant,
                                                     channel::kRunModeMax10};
    p[n++] = kRunModeCodes[query_probe_run_mode()];
  }
  start_scrambled_command(channel::kBeginRegionSession);
  send_scrambled_parameters(n);
  return hs_error_good();
}

bool end_boot_region_session() {
  probe_parameter_buffer()[0] = channel::kSessionKey;
  start_scrambled_command(channel::kEndRegionSession);
  send_scrambled_parameters(1);
  return hs_error_good();
}

bool erase_boot_region(std::uint8_t kind, std::uint32_t address) {
  probe_parameter_buffer()[0] = region_code(kind);
  put_long(1, address);
  start_scrambled_command(channel::kEraseRegion);
  send_scrambled_parameters(5);
  // The reply byte is taken but not evaluated; the result is the handshake alone.
  receive_probe_byte();
  return hs_error_good();
}

bool blank_check_boot_region(std::uint32_t length, std::uint32_t address) {
  probe_parameter_buffer()[0] = 0;
  // The length travels before the address (bytes 1 to 4, then 5 to 8), the reverse of this
  // function's argument order.
  put_long(5, address);
  put_long(1, length);
  start_scrambled_command(channel::kBlankCheckRegion);
  send_scrambled_parameters(9);
  return scrambled_reply_byte() == 0 && hs_error_good();
}

// Splits the block so that each write fits a packet with its 13 bytes of overhead: at a packet
// size of 512, 1000 bytes go as 499, 499 and 2. The packet size must exceed 13, or the chunk size
// is unusable. After a failure the earlier chunks stay written.
bool write_boot_region_block(std::uint8_t kind, std::span<const std::uint8_t> block, std::uint32_t address) {
  const std::size_t room = max_probe_packet_size() - channel::kRegionWriteOverhead;
  const std::size_t chunk = std::min(channel::kMaxRegionWriteBytes, room);
  for (std::size_t offset = 0; offset < block.size(); offset += chunk) {
    const auto bytes = block.subspan(offset, std::min(chunk, block.size() - offset));
    if (!write_region_bytes(kind, bytes, address + static_cast<std::uint32_t>(offset))) return false;
  }
  return true;
}

bool boot_block_needs_writing(std::uint8_t kind, std::span<const std::uint8_t> block) {
  // The update neither erases nor blank-checks this region beforehand, so a skipped 0xFF block
  // could leave old bytes in place. The other regions are erased first and already read 0xFF
  // there.
  if (kind == kProgrammerApplication) return true;
  return std::any_of(block.begin(), block.end(), [](std::uint8_t b) { return b != 0xFF; });
}

std::uint8_t query_probe_run_mode() {
  if (!fx_probe_with_extended_firmware()) return 0;
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_typed(channel::kQueryRunMode, kTypedPacket, 0);
  // Set good whatever the exchange gave, so a probe that does not acknowledge the query counts as
  // one without an answer (mode 1) and later commands still run. It also clears a failure from
  // before the call.
  set_HS_ERROR(kHsGood);
  if (probe_bytes_available() == 0) return 1;
  switch (receive_probe_byte()) {
    case channel::kRunModeMaxIIVariant:
      return 1;
    case channel::kRunModeMax10:
      return 2;
    default:
      return 0;
  }
}

}  // namespace kv::probe
