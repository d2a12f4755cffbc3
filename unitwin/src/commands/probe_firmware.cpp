// The probe firmware's own commands: the version block (4, address, 4), the
// image query (7, 162), the update switch (7, 16), the upgrade CRC (7, 21),
// the target type (7, 3), the programmer link (7, 48) and a flag (7, 163).
#include "kv/unitwin/probe_firmware.h"

#include <string>

#include "command_support.h"
#include "kv/ethernet/device_info.h"
#include "kv/kstring.h"
#include "kv/sap/sap_commands.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "kv/unitwin/probe_controls.h"
#include "probe_firmware_library.h"

using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kReadCableMemory = 4;
constexpr std::uint8_t kVersionBlockLength = 4;
constexpr std::uint8_t kTargetType = 3;
constexpr std::uint8_t kSwitchFirmware = 16;
constexpr std::uint8_t kUpgradeCrc = 21;
constexpr std::uint8_t kProgrammerLink = 48;
constexpr std::uint8_t kImageQuery = 162;
constexpr std::uint8_t kQueryFlag = 163;
// Added to a sub-code for universal probes, so the update switch 16 is sent as 144 and the CRC
// query 21 as 149.
constexpr std::uint32_t kUniversalOffset = 128;
constexpr std::uint32_t kChecksumWordOffset = 0x3FFE;
constexpr std::uint32_t kMaxImageVersion = 9999;
constexpr std::size_t kMaxImageReply = 255;
constexpr std::int32_t kExtendedProgrammerKinds[] = {13, 14};

struct FirmwareState {
  ShortStr<10> version_text{"   "};
  bool extended = false;
  FirmwareImageInfo image_info;
};

FirmwareState& state() {
  static UnitState<FirmwareState> s;
  return *s;
}

// Ends the request with a send that announces a long reply. The callers collect that reply
// themselves, each in its own format.
void send_escape_command(std::uint8_t sub_code, std::uint8_t last) {
  send_probe_byte(kEscape);
  send_probe_byte(sub_code);
  send_last_probe_byte_expect_long(last, kFirmwareInfoPacketCode);
}

// Image kind to the probe's image code; the two queries map kind 2 differently.
std::uint8_t version_image_code(std::uint8_t kind) {
  // Indexed by image kind, so kind 3 asks for code 5 and kind 6 for code 4. Kinds from 7 up lie
  // outside the table and get code 2. The entries are single bytes, which is why sizeof serves as
  // the element count.
  static constexpr std::uint8_t kCodes[] = {0, 1, 2, 5, 2, 3, 4};
  return kind < sizeof kCodes ? kCodes[kind] : 2;
}

std::uint8_t info_image_code(std::uint8_t kind) { return kind == 2 ? 1 : version_image_code(kind); }

// Expects an ASCII digit. There is no range check, so another character wraps within the byte.
std::uint8_t digit(std::uint8_t c) { return static_cast<std::uint8_t>(c - '0'); }

// Bytes 1-4 the value (big-endian); "second,text" after them when more than
// one byte follows. False when the reply does not read that way.
bool parse_image_info(const std::string& reply, FirmwareImageInfo& info) {
  // A reply that is too short returns before info is touched. A false return further down leaves
  // it partly filled, so the caller has to replace it.
  if (reply.size() < 4) return false;
  info = FirmwareImageInfo{};
  // The bytes 0, 0, 1, $2C give 300. The cast keeps a char of $80 or more from being sign-extended
  // over the bytes already shifted in.
  for (int i = 0; i < 4; ++i) info.value = info.value << 8 | static_cast<std::uint8_t>(reply[i]);
  const std::string rest = reply.substr(4);
  // A single byte after the value is accepted and ignored. Longer text such as "12,AB" gives
  // second_value 12 and text AB, while text without a comma or with a bad number rejects the whole
  // reply.
  if (rest.size() <= 1) return true;
  const std::size_t comma = rest.find(',');
  if (comma == std::string::npos) return false;
  std::int32_t second = 0;
  if (!str_to_long(rest.substr(0, comma), second)) return false;
  info.second_value = static_cast<std::uint32_t>(second);
  info.text = ShortStr<8>(rest.substr(comma + 1));
  return true;
}

void set_revision_logged(const InterfaceRevision& revision) {
  set_interface_revision(revision);
  log_line(")  Interface Major Rev:" + std::to_string(revision.major));
  log_line(")  Interface Minor Rev:" + std::to_string(revision.minor));
}

// Asks the programmer for its device type and compares it with the listed kinds, so no image query
// is sent.
bool programmer_has_extended_firmware() {
  ethernet::TDeviceInfo info;
  sap::get_device_info(info);
  for (std::int32_t kind : kExtendedProgrammerKinds)
    if (info.device_type == kind) return true;
  return false;
}

}  // namespace

// Callers add this to a sub-code just before sending it. It is 0 unless a driver-kit probe reports
// one of the two universal subtypes.
std::uint32_t probe_command_offset() {
  if (!on_usb_driver_kit()) return 0;
  const usbtethra_subtype_type subtype = usb_probe_subtype();
  return subtype == usbtethra_subtype_type::subtype_universal ||
                 subtype == usbtethra_subtype_type::subtype_universal_fx
             ? kUniversalOffset
             : 0;
}

void HALBERDPRO_INITIALIZATION() {
  log_command("HALBERDPRO_INITIALIZATION");
  if (on_probe_firmware_library()) {
    log_line("Error 15000: halberdpro_initialization command not implemented");
    return;
  }
  until_hs_good([] {
    send_probe_byte(kEscape);
    send_last_probe_byte(kProgrammerLink);
  });
}

void switch_to_updated_firmware() {
  log_command("SWITCH_TO_UPDATED_FIRMWARE");
  if (on_probe_firmware_library()) {
    log_line("Error 15007: switch_to_manufacturing_firmware not implemented");
    return;
  }
  const std::uint8_t major = interface_revision().major;
  // USB probes pass whatever their revision is. On other links the revision must already have been
  // read, because only majors 4 and 5 are let through.
  if (!on_usb_probe() && major != 4 && major != 5) {
    log_line("Unsupported by Firmware.");
    return;
  }
  send_probe_byte(kEscape);
  send_last_probe_byte(static_cast<std::uint8_t>(kSwitchFirmware + probe_command_offset()));
}

void SET_TARGET_TYPE(std::uint8_t type) {
  log_command("SET_TARGET_TYPE($" + hex(type, 2) + ")");
  if (on_probe_firmware_library()) {
    log_line("Error 15008: set_target_type not implemented");
    return;
  }
  until_hs_good([type] {
    send_probe_byte(kEscape);
    send_probe_byte(kTargetType);
    send_last_probe_byte_short(type);
  });
}

// Reads four characters at the address as two words and turns them into the interface revision.
// The text 4.31 arrives as $342E and $3331 and gives major 4, minor 31 and the version text 431;
// the second character is skipped.
void Check_cable_version(std::uint32_t address) {
  log_command("CHECK_CABLE_VERSION($" + hex(address, 8) + ")");
  if (on_probe_firmware_library()) {
    const LibraryFirmwareInfo info = library_firmware_info();
    set_revision_logged({info.major, info.minor});
    return;
  }
  send_probe_byte(kReadCableMemory);
  send_probe_byte(static_cast<std::uint8_t>(address >> 8));
  send_probe_byte(static_cast<std::uint8_t>(address));
  send_last_probe_byte_short(kVersionBlockLength);
  // Two separate statements fix the order of the reads, as the first word on the link holds the
  // major digit.
  const std::uint16_t major_and_point = receive_word();
  const std::uint16_t minor_digits = receive_word();
  // A failed read leaves the revision it had: no older word becomes a version.
  if (HS_ERROR() == 0) return;
  const auto c1 = static_cast<std::uint8_t>(major_and_point >> 8);
  const auto c3 = static_cast<std::uint8_t>(minor_digits >> 8);
  const auto c4 = static_cast<std::uint8_t>(minor_digits);
  InterfaceRevision revision{digit(c1), static_cast<std::uint8_t>(digit(c3) * 10 + digit(c4))};
  state().version_text =
      ShortStr<10>(std::string{static_cast<char>(c1), static_cast<char>(c3), static_cast<char>(c4)});
  // Decided from the revision just parsed, not from the stored one, which is still the old value
  // here.
  const bool checks_block = on_usb_probe() || revision.major == 4 || revision.major == 5;
  // Masking with $C000 finds the start of the 16 KB block around the address, and the offset leads
  // to its last word: $C0F0 gives $FFFE. A word of $FFFF there counts as no checksum. The test on
  // the left comes first so that other links are not sent this extra read.
  if (checks_block && READ_CABLE_WORD((address & 0xC000) + kChecksumWordOffset) == 0xFFFF) {
    log_line("FIRMWARE BLOCK HAS NO CHECKSUM!");
    state().version_text = ShortStr<10>("XXX");
    // Replaces both parts, so code that tests the revision sees the marker and not the digits that
    // were read.
    revision = {kNoChecksumRevision, kNoChecksumRevision};
  }
  set_revision_logged(revision);
}

const ShortStr<10>& interface_version_text() { return state().version_text; }

// Returns the low byte of the 16-bit reply. The 0 given when the library drives the probe cannot
// be told from a CRC of 0.
std::uint8_t get_upgrade_crc8() {
  log_command("GET_UPGRADE_CRC8");
  if (on_probe_firmware_library()) {
    log_line("Error 15012: usb_tethra_get_upgrade_crc8 unsupported");
    return 0;
  }
  until_hs_good([] {
    send_probe_byte(kEscape);
    send_last_probe_byte_short(static_cast<std::uint8_t>(kUpgradeCrc + probe_command_offset()));
    RECV16();
  });
  const auto crc = static_cast<std::uint8_t>(last_received_value());
  log_result(crc, 2);
  return crc;
}

// Only returns its finding. The flag that read_interface_revision depends on changes through
// set_extended_firmware alone, so a caller must pass the result on.
bool detect_extended_firmware() {
  log_command("DETECT_EXTENDED_FIRMWARE");
  if (on_programmer()) return programmer_has_extended_firmware();
  if (!on_usb_probe() || on_probe_firmware_library()) return false;
  // A probe without the query does not answer it; that must not fail the
  // link, and a link that had failed must not come back good.
  const std::uint16_t before = HS_ERROR();
  send_escape_command(kImageQuery, 1);
  // The answer is judged by the number of waiting bytes, not by their content; four make up one
  // 32-bit value.
  const bool answered = probe_bytes_available() >= 4;
  // The value is read and dropped so that a later command does not take these bytes for its own
  // reply.
  if (answered) {
    receive_word();
    receive_word();
  }
  set_HS_ERROR(before);
  log_line(answered ? "TRUE" : "FALSE");
  return answered;
}

bool extended_firmware() { return state().extended; }
void set_extended_firmware(bool present) { state().extended = present; }

// Returns 0 for a failed link as well as for a value above 9999, so a caller that must know which
// it was checks HS_ERROR afterwards.
std::uint32_t read_firmware_image_version(std::uint8_t image_kind) {
  log_command("READ_FIRMWARE_IMAGE_VERSION($" + hex(image_kind, 2) + ")");
  send_escape_command(kImageQuery, version_image_code(image_kind));
  // The high word gets its own statement because C++ does not fix the order in which the two
  // operands of | are evaluated, and swapped reads would swap the halves.
  const std::uint32_t first = receive_word();
  const std::uint32_t value = first << 16 | receive_word();
  if (HS_ERROR() == 0 || value > kMaxImageVersion) return 0;
  log_result(value, 8);
  return value;
}

// Asks for the long form of the image information and falls back to the plain version query when
// the reply fails or cannot be parsed. The result stays in the state, where firmware_image_info
// finds it until the next call.
std::uint32_t get_firmware_image_info(std::uint8_t image_kind) {
  log_command("GET_FIRMWARE_IMAGE_INFO($" + hex(image_kind, 2) + ")");
  send_escape_command(kImageQuery, info_image_code(image_kind));
  std::string reply;
  // The reply has no length field that is checked here, so reading goes on until nothing is
  // waiting or 255 bytes are held.
  while (reply.size() < kMaxImageReply && probe_bytes_available() > 0)
    reply.push_back(static_cast<char>(receive_probe_byte()));
  FirmwareImageInfo& info = state().image_info;
  if (HS_ERROR() == 0 || !parse_image_info(reply, info)) {
    // Clears second_value and text as well, since a rejected reply may have filled some of them.
    // The second query uses the other code table, so kind 2 asks for code 1 first and then code 2.
    info = FirmwareImageInfo{};
    info.value = read_firmware_image_version(image_kind);
    set_HS_ERROR(0);
  }
  return info.value;
}

const FirmwareImageInfo& firmware_image_info() { return state().image_info; }

void read_interface_revision() {
  log_command("READ_INTERFACE_REVISION");
  // Cleared first, so without extended firmware, or after a failed read, the revision is 0.0 and
  // not one from an earlier probe.
  set_interface_revision({});
  if (!state().extended) return;
  const std::uint32_t version = read_firmware_image_version(4);
  if (HS_ERROR() == 0) return;
  // Version 1031 becomes major 10, minor 31. The limit of 9999 in read_firmware_image_version
  // keeps both parts at 99 or less, so they fit their bytes.
  set_interface_revision(
      {static_cast<std::uint8_t>(version / 100), static_cast<std::uint8_t>(version % 100)});
}

// True only for a reply byte of exactly 1; other values count as false.
bool probe_query_flag() {
  log_command("PROBE_QUERY_FLAG");
  send_probe_byte(kEscape);
  send_last_probe_byte_expect_long(kQueryFlag, kFirmwareInfoPacketCode);
  return receive_probe_byte() == 1;
}

}  // namespace kv::unitwin
