// The programmer's commands of packet type 2 that only this library sends.
#include "kv/kstring.h"
#include "kv/prog/link/sap_command_set.h"
#include "sap_requests.h"

namespace kv::prog {

using namespace sap_requests;
using sap::reply_byte;
using sap::reply_first_byte;

namespace {

// Hands back the first reply byte unjudged; what it means depends on the command, so the callers
// pass it on as it is.
std::uint8_t status_of(const CommandStream& request) {
  send_control(request);
  return reply_first_byte();
}

// The flag goes out before the value, and both switch commands share this layout.
std::uint8_t switch_status(std::uint8_t code, bool flag, std::uint8_t value) {
  return status_of(std::move(CommandStream(code).add(sap::bool_param(flag)).add(sap::byte_param(value))));
}

// Most significant byte first: 0x00, 0x01, 0x02, 0x03 give 0x00010203.
std::uint32_t reply_long_at(std::size_t at) {
  return std::uint32_t{reply_byte(at)} << 24 | std::uint32_t{reply_byte(at + 1)} << 16 |
         std::uint32_t{reply_byte(at + 2)} << 8 | reply_byte(at + 3);
}

// Any other first reply byte counts as no entry, so this isn't a plain zero or nonzero test.
constexpr std::uint8_t kLookupValid = 0xFF;

}  // namespace

// The reply isn't looked at, so the caller learns nothing about the outcome.
void sap_c12_trigger() { send_control(CommandStream(0x12)); }
std::uint8_t sap_c13_status() { return status_of(CommandStream(0x13)); }

// The text is taken from the reply to the command just sent, so no other command may come between
// the two steps.
ShortStr255 sap_c14_text(std::uint8_t value) {
  send_control(with_byte(0x14, value));
  return sap::get_reply_string();
}

std::uint8_t sap_c15_status() { return status_of(CommandStream(0x15)); }
std::uint8_t sap_c16_status() { return status_of(CommandStream(0x16)); }
std::uint8_t sap_c17_status() { return status_of(CommandStream(0x17)); }
std::uint8_t sap_c18_status() { return status_of(CommandStream(0x18)); }
std::uint8_t sap_c19_status() { return status_of(CommandStream(0x19)); }
std::uint8_t sap_c1a_status() { return status_of(CommandStream(0x1A)); }
std::uint8_t sap_c1c_byte(std::uint8_t value) { return status_of(with_byte(0x1C, value)); }

// Calls transmit_sap_command directly with the control packet type, where its neighbours go
// through send_control.
std::uint8_t sap_c1e_post(std::uint16_t value) {
  sap::transmit_sap_command(std::move(CommandStream(0x1E).add(sap::word_param(value))),
                            sap::kSapPacketControl);
  return reply_first_byte();
}

std::uint8_t sap_c23_switch(bool flag, std::uint8_t value) { return switch_status(0x23, flag, value); }
std::uint8_t sap_c24_switch(bool flag, std::uint8_t value) { return switch_status(0x24, flag, value); }

std::uint16_t sap_c2a_word(std::uint32_t value) {
  send_control(with_long(0x2A, value));
  return sap::reply_word();
}

// Reply byte 0 is the validity mark, byte 1 the byte, bytes 2 to 5 the value and bytes 6 to 37 the
// block. Returns 1 with the outputs filled, or 0 with them untouched. A null block means the
// caller doesn't want those 32 bytes.
std::int32_t sap_c2b_lookup(std::uint32_t key, std::uint32_t& value, std::uint8_t& byte,
                            std::array<std::uint8_t, 32>* block) {
  send_control(with_long(0x2B, key));
  if (reply_first_byte() != kLookupValid) return 0;
  byte = reply_byte(1);
  value = reply_long_at(2);
  if (block != nullptr)
    for (std::size_t i = 0; i < block->size(); ++i) (*block)[i] = reply_byte(6 + i);
  return 1;
}

// The argument is added as it stands, without the terminated encoding used by sap_c6a_set_text,
// and the answer is trimmed, which sap_c14_text doesn't do.
ShortStr255 sap_c69_text(std::string_view raw) {
  send_control(std::move(CommandStream(0x69).add(raw)));
  return ShortStr255(trim_string(sap::get_reply_string().view()));
}

// A text that can't be made into a request is reported before anything is sent. After that the
// result is kSapDone whatever the programmer replied.
std::int32_t sap_c6a_set_text(std::string_view text) {
  const std::optional<CommandStream> request = with_text(0x6A, sap::terminated_text_param(text));
  if (!request) return kSapTextTooLong;
  send_control(*request);
  return sap::kSapDone;
}

// The result is fixed, so it doesn't tell whether the programmer took the value.
std::int32_t sap_c6b_set(std::uint8_t value) {
  send_control(with_byte(0x6B, value));
  return sap::kSapDone;
}

}  // namespace kv::prog
