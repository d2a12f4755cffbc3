// Identification, version and state queries whose reply is a text, a number
// of seconds, a MAC address or a status byte.
#include <optional>

#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "sap_state.h"

using kv::ethernet::DeviceInfoQueries;
using kv::ethernet::duration_to_text;
using kv::ethernet::parse_device_info;
using kv::ethernet::TDeviceInfo;

namespace kv::sap {

namespace {

constexpr std::uint8_t kIdentification = 0x0B;
constexpr std::uint8_t kFirmwareVersion = 0x1D;
constexpr std::uint8_t kFpgaVersion = 0x1F;
constexpr std::uint8_t kFpgaUpdateVersion = 0x24;
constexpr std::uint8_t kDuration11 = 0x11;
constexpr std::uint8_t kDuration10 = 0x10;
constexpr std::uint8_t kArchitecture = 0x1E;
constexpr std::uint8_t kRunningImage = 0x2F;
constexpr std::uint8_t kMacAddress = 0x0A;
constexpr std::uint8_t kStatusByte = 0x18;
constexpr std::uint8_t kDeviceInfo = 0x20;
constexpr std::size_t kMacBytes = 6;
constexpr std::string_view kMakerShortName = "Kelvane";

bool query(std::uint8_t command_byte) {
  return send_sap_command(CommandStream(command_byte), kSapPacketQuery);
}

// The text is overwritten in both cases, with the reply or with the fallback, so a caller never
// keeps a value from an earlier query.
std::int32_t text_query(std::uint8_t command_byte, ShortStr255& text, std::string_view fallback = {}) {
  if (!query(command_byte)) {
    text = fallback;
    return kSapNoReply;
  }
  text = get_reply_string();
  return kSapDone;
}

// Works like text_query, but reads the reply as a four-byte number and formats it as a duration.
std::int32_t duration_query(std::uint8_t command_byte, ShortStr255& text, std::string_view fallback) {
  if (!query(command_byte)) {
    text = fallback;
    return kSapNoReply;
  }
  text = duration_to_text(reply_long());
  return kSapDone;
}

// Turns a status and output text into an optional. The fallback of a failed query is dropped here,
// so "none" or "--h--m" is not mistaken for the device's answer.
std::optional<ShortStr255> answered(std::int32_t (*routine)(ShortStr255&)) {
  ShortStr255 text;
  if (routine(text) != kSapDone) return std::nullopt;
  return text;
}

}  // namespace

std::int32_t get_device_identification(ShortStr255& text) { return text_query(kIdentification, text); }
std::int32_t get_firmware_version_text(ShortStr255& text) { return text_query(kFirmwareVersion, text); }
std::int32_t get_fpga_version_text(ShortStr255& text) { return text_query(kFpgaVersion, text); }
std::int32_t get_fpga_update_version_text(ShortStr255& text) { return text_query(kFpgaUpdateVersion, text); }
std::int32_t get_device_duration_text_11(ShortStr255& text) {
  return duration_query(kDuration11, text, "--h:--m");
}
std::int32_t get_device_duration_text_10(ShortStr255& text) {
  return duration_query(kDuration10, text, "--h--m");
}
std::int32_t get_device_architecture_text(ShortStr255& text) {
  return text_query(kArchitecture, text, "none");
}
std::int32_t get_running_image_name(ShortStr255& text) { return text_query(kRunningImage, text); }

// A reply shorter than six bytes still succeeds, with the missing bytes shown as 00. No reply at
// all clears the text.
std::int32_t get_device_mac_text(ShortStr255& text) {
  if (!query(kMacAddress)) {
    text.clear();
    return kSapNoReply;
  }
  std::array<std::uint8_t, kMacBytes> mac{};
  for (std::size_t i = 0; i < kMacBytes; ++i) mac[i] = reply_byte(i);
  text = mac_address_to_string(mac);
  return kSapDone;
}

// The status is assigned even when no reply came, so it means something only together with
// kSapDone.
std::int32_t query_device_status_byte(std::uint8_t& status) {
  const bool replied = query(kStatusByte);
  status = reply_first_byte();
  return replied ? kSapDone : kSapNoReply;
}

// The main text is copied out of the reply buffer first, because each follow-up query would
// overwrite that one shared buffer. The follow-ups are handed over as functions, and each sends
// its own request when called. Without a main reply, info stays untouched.
std::int32_t get_device_info(TDeviceInfo& info) {
  ShortStr255 text;
  if (text_query(kDeviceInfo, text) != kSapDone) return kSapNoReply;
  const DeviceInfoQueries more{
      [] { return answered(get_device_architecture_text); },
      [] { return answered(get_device_mac_text); },
      [] { return answered(get_device_duration_text_10); },
      [] { return answered(get_device_duration_text_11); },
  };
  parse_device_info(text, info, &more);
  return kSapDone;
}

// The query's result can be ignored: a failure leaves the text empty, which does not begin with
// the maker's name. No reply and a foreign device thus both give kSapNotIdentified. The comparison
// is case-sensitive.
std::int32_t check_device_identity() {
  ShortStr255 text;
  get_device_identification(text);
  return text.view().starts_with(kMakerShortName) ? kSapDone : kSapNotIdentified;
}

std::int32_t check_device_identity_timed(std::uint32_t ms) {
  // It must be a named object to last until the return; an unnamed temporary would be gone before
  // the query starts.
  sap_detail::ScopedSapTimeout timed(ms);
  return check_device_identity();
}

}  // namespace kv::sap
