/*
 * Turns one probe packet into reply data and applies its effects to the attached target, the probe
 * memory and the observed state. The answer method picks a route by the first byte: escape packets
 * go through control, which evens out the offset sub-codes, to control_with, while the others go
 * straight to a memory or reset handler. Throughout, an empty optional means no answer, whereas an
 * empty vector means the packet was accepted and has no data to return. BdmUsbProbe wraps that
 * result in the USB reply form and injects its faults there, so the probe itself knows nothing of
 * the acknowledge.
 */
#include "kvemu/bdm/bdm_probe.h"
#include "wire_words.h"

namespace kvemu::bdm {
namespace {

using wire::put_word;
using wire::word_at;

constexpr std::uint8_t kEscapeControl = 7;
constexpr std::uint8_t kReadMemory = 4;
constexpr std::uint8_t kWriteMemory = 2;
constexpr std::uint8_t kResetAtSpeedLegacy = 1;

enum Control : std::uint8_t {
  set_speed_command = 0,
  sync_request = 1,
  supply_voltage = 2,
  target_type = 3,
  block_write_command = 4,
  block_read_command = 5,
  reset_line = 6,
  background_line = 7,
  clear_reset_latch = 9,
  switch_firmware = 16,
  reset_into_background = 19,
  upgrade_crc = 21,
  reset_at_speed = 24,
  bdc_script = 29,
  on_board_power_off = 32,
  on_board_power_on = 33,
  power_off = 34,
  power_on = 35,
  programmer_link = 48,
  image_query = 162,
  probe_flag = 163,
};

constexpr std::uint8_t kScriptSend = 0;
constexpr std::uint8_t kScriptReceive = 7;
constexpr std::uint8_t kScriptSendHoldingLine = 2;
constexpr std::uint8_t kScriptEndAccess = 0xFF;

constexpr std::uint8_t kBackgroundLineLow = 0;
constexpr std::uint8_t kBackgroundLineReleased = 255;

}  // namespace

BdmProbe::BdmProbe(BdmProbeConfig config) : config_(config) {
  memory_.put_version_block(kVersionBlockAddress, config_.interface_version, 0x5A5A);
}

// The four first bytes differ, so at most one branch fills the reply. A lone escape byte matches
// none of them, because control reads the sub-code without a size check and needs at least two
// bytes here.
std::optional<std::vector<std::uint8_t>> BdmProbe::answer(std::span<const std::uint8_t> packet) {
  observed_.packets.emplace_back(packet.begin(), packet.end());
  Reply reply;
  if (packet.size() >= 2 && packet[0] == kEscapeControl) reply = control(packet.subspan(1));
  if (!packet.empty() && packet[0] == kReadMemory) reply = memory_read(packet.subspan(1));
  if (!packet.empty() && packet[0] == kWriteMemory) reply = memory_write(packet.subspan(1));
  if (!packet.empty() && packet[0] == kResetAtSpeedLegacy) reply = reset_with_speed(packet.subspan(1));
  if (!reply) ++observed_.unanswered;
  return reply;
}

// The universal probes move two sub-codes up by their offset.
BdmProbe::Reply BdmProbe::control(std::span<const std::uint8_t> command) {
  std::uint8_t sub_code = command[0];
  // With an offset of 128, sub-code 149 becomes 21 and 144 becomes 16, while plain 21 and 16 are
  // refused. The sums are computed as int, so they cannot wrap round to a small sub-code.
  if (config_.command_offset != 0) {
    if (sub_code == switch_firmware || sub_code == upgrade_crc) return std::nullopt;
    if (sub_code == switch_firmware + config_.command_offset) sub_code = switch_firmware;
    if (sub_code == upgrade_crc + config_.command_offset) sub_code = upgrade_crc;
  }
  return control_with(sub_code, command.subspan(1));
}

BdmProbe::Reply BdmProbe::control_with(std::uint8_t sub_code, std::span<const std::uint8_t> arguments) {
  std::vector<std::uint8_t> reply;
  switch (sub_code) {
    case set_speed_command:
      return set_speed(arguments);
    case sync_request:
      return sync(arguments);
    case block_write_command:
      return block_write(arguments);
    case block_read_command:
      return block_read(arguments);
    case reset_at_speed:
      return reset_with_speed(arguments);
    case reset_into_background:
      if (arguments.size() != 2) return std::nullopt;
      observed_.reset_delays.push_back(word_at(arguments));
      reset_holding_background_line();
      return reply;
    // Unlike 34 and 35, these leave the observed voltage code alone and only switch the target and
    // count.
    case on_board_power_off:
    case on_board_power_on:
      if (!arguments.empty()) return std::nullopt;
      switch_target_power(sub_code == on_board_power_on);
      ++observed_.on_board_power_cycles;
      return reply;
    case supply_voltage: {
      if (!arguments.empty()) return std::nullopt;
      // Without a target the configured reading is still reported; only an attached target that is
      // off gives 0. The default 0xA8 becomes the word 0xA800.
      const bool unpowered = target_ != nullptr && !target_->powered();
      put_word(reply, static_cast<std::uint16_t>(unpowered ? 0 : config_.supply_reading << 8));
      return reply;
    }
    case target_type:
      if (arguments.size() != 1) return std::nullopt;
      observed_.target_type = arguments[0];
      return reply;
    case background_line:
      if (arguments.size() != 1) return std::nullopt;
      if (arguments[0] != kBackgroundLineLow && arguments[0] != kBackgroundLineReleased) return std::nullopt;
      observed_.background_line_low = arguments[0] == kBackgroundLineLow;
      return reply;
    case bdc_script:
      return script(arguments);
    case reset_line:
      // Reading leaves the latch as it is. Line high with a reset latched gives 0x80 | 0x40 =
      // 0xC0.
      if (!arguments.empty()) return std::nullopt;
      put_word(reply, static_cast<std::uint16_t>((config_.reset_line_high ? 0x80 : 0) |
                                                 (config_.reset_occurred ? 0x40 : 0)));
      return reply;
    case clear_reset_latch:
      if (!arguments.empty()) return std::nullopt;
      config_.reset_occurred = false;
      return reply;
    case switch_firmware:
      if (!arguments.empty()) return std::nullopt;
      observed_.switched_firmware = true;
      return reply;
    case upgrade_crc:
      if (!arguments.empty()) return std::nullopt;
      put_word(reply, config_.upgrade_crc8);
      return reply;
    case programmer_link:
      if (!arguments.empty()) return std::nullopt;
      observed_.programmer_link_started = true;
      return reply;
    case power_off:
      if (!arguments.empty()) return std::nullopt;
      observed_.target_power.reset();
      switch_target_power(false);
      return reply;
    case power_on:
      if (arguments.size() != 1) return std::nullopt;
      observed_.target_power = arguments[0];
      switch_target_power(true);
      return reply;
    case image_query: {
      // An image code with no entry is still answered, with version 0. For the default image 2,
      // version 417 (0x1A1) goes out as the words 0x0000 and 0x01A1, then the text if there is
      // one.
      if (!config_.extended_firmware || arguments.size() != 1) return std::nullopt;
      const auto found = config_.image_versions.find(arguments[0]);
      const std::uint32_t version = found == config_.image_versions.end() ? 0 : found->second;
      put_word(reply, static_cast<std::uint16_t>(version >> 16));
      put_word(reply, static_cast<std::uint16_t>(version));
      if (const auto text = config_.image_texts.find(arguments[0]); text != config_.image_texts.end())
        reply.insert(reply.end(), text->second.begin(), text->second.end());
      return reply;
    }
    case probe_flag:
      if (!arguments.empty()) return std::nullopt;
      reply.push_back(config_.probe_flag);
      return reply;
    default:
      return std::nullopt;
  }
}

// The bytes sent since the last command make one whole command; a receive,
// the end of a memory access or the end of the script carries it out.
BdmProbe::Reply BdmProbe::script(std::span<const std::uint8_t> pairs) {
  if (target_ == nullptr) return std::nullopt;
  std::vector<std::uint8_t> command, replies, taken;
  const auto carry_out = [&]() -> bool {
    // Nothing collected counts as success, so several receive pairs in a row can fetch the bytes
    // of one reply.
    if (command.empty()) return true;
    const auto answer = target_->execute(command);
    command.clear();
    if (!answer) return false;
    replies.insert(replies.end(), answer->begin(), answer->end());
    return true;
  };
  for (std::size_t i = 0; i < pairs.size();) {
    // Tested before the operand is fetched because this code stands alone and advances by one
    // byte. A 0xFF sent as an operand is skipped over with its pair and never reaches this test.
    if (pairs[i] == kScriptEndAccess) {
      if (!carry_out()) return std::nullopt;
      ++i;
      continue;
    }
    if (i + 1 >= pairs.size()) return std::nullopt;
    const std::uint8_t operand = pairs[i + 1];
    if (pairs[i] == kScriptSend) {
      command.push_back(operand);
    } else if (pairs[i] == kScriptSendHoldingLine) {
      command.push_back(operand);
      if (!carry_out()) return std::nullopt;
      // The state outlasts the script: a later power-on passes it to the target through
      // switch_target_power.
      observed_.background_line_low = true;
    } else if (pairs[i] == kScriptReceive && operand == 0) {
      // The size of taken doubles as the read position in replies, so bytes come out oldest first,
      // including any left unread from earlier commands.
      if (!carry_out() || replies.size() <= taken.size()) return std::nullopt;
      taken.push_back(replies[taken.size()]);
    } else {
      return std::nullopt;
    }
    i += 2;
  }
  if (!carry_out()) return std::nullopt;
  return taken;
}

// The latch is set even with no target attached.
void BdmProbe::reset_holding_background_line() {
  config_.reset_occurred = true;
  if (target_ != nullptr) target_->pull_reset_line(true);
}

void BdmProbe::switch_target_power(bool on) {
  if (target_ == nullptr) return;
  // A line state that no command has set yet counts as released.
  target_->switch_power(on, observed_.background_line_low.value_or(false));
  if (on) config_.reset_occurred = true;
}

// The speed arguments are checked first, so a malformed packet neither resets the target nor
// counts as a speed reset.
BdmProbe::Reply BdmProbe::reset_with_speed(std::span<const std::uint8_t> arguments) {
  Reply reply = set_speed(arguments);
  if (!reply) return std::nullopt;
  ++observed_.speed_resets;
  reset_holding_background_line();
  return reply;
}

BdmProbe::Reply BdmProbe::memory_read(std::span<const std::uint8_t> arguments) {
  if (arguments.size() != 3) return std::nullopt;
  const std::uint16_t address = word_at(arguments);
  std::vector<std::uint8_t> reply;
  // The count is one byte, so at most 255 bytes are read and the index cannot wrap before the loop
  // ends. Addresses do wrap, from 0xFFFF to 0x0000.
  for (std::uint8_t i = 0; i < arguments[2]; ++i)
    reply.push_back(memory_.read(static_cast<std::uint16_t>(address + i)));
  return reply;
}

BdmProbe::Reply BdmProbe::memory_write(std::span<const std::uint8_t> arguments) {
  if (arguments.size() != 4) return std::nullopt;
  memory_.write_word(word_at(arguments), word_at(arguments.subspan(2)));
  return std::vector<std::uint8_t>{};
}

std::shared_ptr<FramedUsbDevice> make_bdm_usb_device(const std::string& identification,
                                                     std::shared_ptr<BdmUsbProbe> probe) {
  FramedDeviceConfig config;
  config.vendor_id = 0x4B56;
  config.product_id = 0x10;
  config.release = 0x0100;
  config.identification = identification;
  auto device = std::make_shared<FramedUsbDevice>(config);
  // The device shares ownership of the handler, but the handler holds its BdmProbe by reference,
  // so that probe must outlive the device.
  if (probe) device->set_payload_handler(std::move(probe));
  return device;
}

std::optional<std::vector<std::uint8_t>> BdmUsbProbe::handle_request(std::span<const std::uint8_t> payload) {
  auto data = probe_.answer(payload);
  if (!data) return std::nullopt;
  // Requests without an answer use up no fault. After cut_replies(1, 2), two answers pass whole
  // and the next one with data loses its last byte; an empty answer leaves the cut pending. The
  // cut comes before the acknowledge is added, so it never removes that byte.
  if (uncut_ > 0) {
    --uncut_;
  } else if (cut_ > 0 && !data->empty()) {
    --cut_;
    data->pop_back();
  }
  std::vector<std::uint8_t> reply{kProbeAcknowledge};
  // Counted separately from the cuts, so one reply can suffer both faults.
  if (corrupted_ > 0) {
    --corrupted_;
    reply[0] = corrupt_byte_;
  }
  reply.insert(reply.end(), data->begin(), data->end());
  return reply;
}

}  // namespace kvemu::bdm
