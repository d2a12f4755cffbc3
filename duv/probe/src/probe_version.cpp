// The probe firmware's version: version blocks in probe memory, the
// programmer's version text and the extended-firmware query.
#include <string>

#include "command_state.h"
#include "kv/kstring.h"
#include "kv/probe/pirrel_binding.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/usb_probe_io.h"

using kv::ethernet::TDeviceInfo;
using kv::sap::get_device_info;
using kv::sap::get_firmware_version_text;
using kv::transport::purge_usb_probe;
using kv::transport::TransportKind;

namespace kv::probe {
namespace {

using probe_detail::command_state;

constexpr std::uint8_t kExtendedQuery = 162;
constexpr std::uint8_t kTypedPacket = 26;
constexpr std::uint32_t kChecksumOffset = 0x3FFE;
constexpr std::uint32_t kPageMask = 0xC000;
constexpr std::uint8_t kNoChecksumRevision = 255;
constexpr std::uint32_t kFirstExtendedModel = 13;
constexpr std::uint32_t kLastExtendedModel = 16;

void send_extended_query(std::uint8_t code) {
  send_probe_byte(kProbeEscapeControl);
  send_probe_byte(kExtendedQuery);
  send_last_probe_byte_typed(code, kTypedPacket, 0);
}

// Drops left-over bytes and clears the error first, so that the error state afterwards tells only
// about this exchange. The word received is not used.
void confirm_probe_answers() {
  purge_usb_probe();
  set_HS_ERROR(kHsGood);
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_short(0);
  RECV16();
}

}  // namespace

// A probe driven by the library has its version at hand. For others the low 16 bits of the address
// go out, high byte first, and both reply words must be read before the checksum word is asked
// for.
void Check_firmware_version(std::uint32_t address) {
  debug_log(std::string(hs_error_text().view()) + "Check_firmware_version at address $" + hex_long(address));
  if (probe_driven_by_library()) {
    const PirrelVersion& v = pirrel_version();
    set_interface_revisions(v.VERSION_SW, v.BUILD_VER);
    return;
  }
  send_probe_byte(kProbeEscapeMemory);
  send_probe_byte(static_cast<std::uint8_t>(address >> 8));
  send_probe_byte(static_cast<std::uint8_t>(address));
  send_last_probe_byte_short(4);
  const std::uint16_t word1 = RECV16();
  const std::uint16_t word2 = RECV16();
  const ProbeVersion v = version_from_block_words(word1, word2);
  set_interface_revisions(v.major, v.minor);
  // The checksum word is the last one of the 16 KB page that holds the address: for $8010 that is
  // $8000 + $3FFE = $BFFE. A value of $FFFF there counts as no checksum, and 255.255 replaces the
  // revisions set above.
  if (READ_CABLE_WORD((address & kPageMask) + kChecksumOffset) == 0xFFFF) {
    debug_log(std::string(hs_error_text().view()) + "FIRMWARE BLOCK HAS NO CHECKSUM!");
    set_interface_revisions(kNoChecksumRevision, kNoChecksumRevision);
  }
}

void read_interface_version() {
  set_interface_revisions(0, 0);
  ShortStr255 text("9.99");
  bool answered = false;
  if (hs_error_good()) {
    ShortStr255 answer;
    // Index 1 must hold the point, so 4.05 is taken and 10.2 is refused; a refused answer leaves
    // 9.99 as the text.
    answered = get_firmware_version_text(answer) == 0 && answer.size() >= 2 && answer[1] == '.';
    if (answered) text = answer;
  }
  ProbeVersion v;
  // The default text stands for a version nobody read; the update flow must
  // not take it for the programmer's.
  command_state().interface_version_read = answered && version_from_text(text.view(), v);
  if (version_from_text(text.view(), v)) set_interface_revisions(v.major, v.minor);
  debug_log("Interface version " + std::to_string(interface_major_rev()) + "." +
            (interface_minor_rev() < 10 ? "0" : "") + std::to_string(interface_minor_rev()));
}

bool detect_extended_probe_firmware() {
  if (probe_transport_kind() == TransportKind::programmer) {
    TDeviceInfo info{};
    if (get_device_info(info) != 0) return false;
    return info.device_type >= static_cast<std::int32_t>(kFirstExtendedModel) &&
           info.device_type <= static_cast<std::int32_t>(kLastExtendedModel);
  }
  if (probe_transport_kind() != TransportKind::usb_probe || probe_driven_by_library()) return false;
  send_extended_query(1);
  if (!hs_error_good()) {
    // Older firmware does not acknowledge the query, which looks the same as
    // a probe that is gone: one exchange that every firmware answers tells
    // them apart, so a broken link stays reported.
    confirm_probe_answers();
    return false;
  }
  // An acknowledged query without data counts as not extended. When there is data, its two words
  // are read only to take them off the line.
  if (probe_bytes_available() == 0) return false;
  RECV16();
  RECV16();
  return true;
}

// The result means something only while hs_error_good() holds, which is for the caller to check.
std::uint32_t read_extended_version_number(Universal_Framework_Section kind) {
  send_extended_query(extended_version_code(kind));
  const std::uint16_t w1 = RECV16();
  const std::uint16_t w2 = RECV16();
  return extended_version_from_words(w1, w2);
}

void read_extended_firmware_version() {
  set_interface_revisions(0, 0);
  if (!extended_probe_firmware()) return;
  // The number is the major version times 100 plus the minor: 312 gives 3 and 12. After a failed
  // exchange the revisions stay 0.0.
  const std::uint32_t v = read_extended_version_number(Universal_Framework_Section::IntApplication);
  if (hs_error_good())
    set_interface_revisions(static_cast<std::uint8_t>(v / 100), static_cast<std::uint8_t>(v % 100));
}

bool interface_version_read() { return command_state().interface_version_read; }

ExtendedFirmwareInfo read_extended_firmware_info(Universal_Framework_Section kind) {
  // The text is whatever bytes are waiting; if it cannot be parsed, the plain version query is
  // tried instead.
  send_extended_query(extended_info_code(kind));
  std::string text;
  while (probe_bytes_available() > 0) text.push_back(static_cast<char>(receive_probe_byte()));
  ExtendedFirmwareInfo info;
  if (extended_info_from_text(text, info)) return info;
  info = ExtendedFirmwareInfo{};
  info.version = read_extended_version_number(kind);
  // Set last, after the second query, so that the caller sees the text as unread even when the
  // version number came through; the other fields are defaults.
  set_HS_ERROR(kHsBad);
  return info;
}

bool probe_requests_application_update() {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_typed(163, kTypedPacket, 0);
  return receive_probe_byte() == 1;
}

}  // namespace kv::probe
