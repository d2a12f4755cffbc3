#include "kvemu/bdm/bdm_probe.h"
#include "wire_words.h"

namespace kvemu::bdm {
namespace {

using wire::put_word;
using wire::word_at;

constexpr std::uint8_t kEscapeControl = 7;
constexpr std::uint8_t kReadMemory = 4;
constexpr std::uint8_t kWriteMemory = 2;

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
  upgrade_crc = 21,
  bdc_script = 29,
  power_off = 34,
  power_on = 35,
  programmer_link = 48,
  image_query = 162,
  probe_flag = 163,
};

constexpr std::uint8_t kScriptSend = 0;
constexpr std::uint8_t kScriptReceive = 7;
constexpr std::uint8_t kScriptEndAccess = 0xFF;

constexpr std::uint8_t kBackgroundLineLow = 0;
constexpr std::uint8_t kBackgroundLineReleased = 255;

}  // namespace

BdmProbe::BdmProbe(BdmProbeConfig config) : config_(config) {
  memory_.put_version_block(kVersionBlockAddress, config_.interface_version, 0x5A5A);
}

std::optional<std::vector<std::uint8_t>> BdmProbe::answer(std::span<const std::uint8_t> packet) {
  observed_.packets.emplace_back(packet.begin(), packet.end());
  Reply reply;
  if (packet.size() >= 2 && packet[0] == kEscapeControl) reply = control(packet.subspan(1));
  if (!packet.empty() && packet[0] == kReadMemory) reply = memory_read(packet.subspan(1));
  if (!packet.empty() && packet[0] == kWriteMemory) reply = memory_write(packet.subspan(1));
  if (!reply) ++observed_.unanswered;
  return reply;
}

// The universal probes move two sub-codes up by their offset.
BdmProbe::Reply BdmProbe::control(std::span<const std::uint8_t> command) {
  std::uint8_t sub_code = command[0];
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
    case supply_voltage:
      if (!arguments.empty()) return std::nullopt;
      put_word(reply, static_cast<std::uint16_t>(config_.supply_reading << 8));
      return reply;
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
      return reply;
    case power_on:
      if (arguments.size() != 1) return std::nullopt;
      observed_.target_power = arguments[0];
      return reply;
    case image_query: {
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
    if (command.empty()) return true;
    const auto answer = target_->execute(command);
    command.clear();
    if (!answer) return false;
    replies.insert(replies.end(), answer->begin(), answer->end());
    return true;
  };
  for (std::size_t i = 0; i < pairs.size();) {
    if (pairs[i] == kScriptEndAccess) {
      if (!carry_out()) return std::nullopt;
      ++i;
      continue;
    }
    if (i + 1 >= pairs.size()) return std::nullopt;
    const std::uint8_t operand = pairs[i + 1];
    if (pairs[i] == kScriptSend) {
      command.push_back(operand);
    } else if (pairs[i] == kScriptReceive && operand == 0) {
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

BdmProbe::Reply BdmProbe::memory_read(std::span<const std::uint8_t> arguments) {
  if (arguments.size() != 3) return std::nullopt;
  const std::uint16_t address = word_at(arguments);
  std::vector<std::uint8_t> reply;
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
  if (probe) device->set_payload_handler(std::move(probe));
  return device;
}

std::optional<std::vector<std::uint8_t>> BdmUsbProbe::handle_request(std::span<const std::uint8_t> payload) {
  auto data = probe_.answer(payload);
  if (!data) return std::nullopt;
  if (uncut_ > 0) {
    --uncut_;
  } else if (cut_ > 0 && !data->empty()) {
    --cut_;
    data->pop_back();
  }
  std::vector<std::uint8_t> reply{kProbeAcknowledge};
  if (corrupted_ > 0) {
    --corrupted_;
    reply[0] = corrupt_byte_;
  }
  reply.insert(reply.end(), data->begin(), data->end());
  return reply;
}

}  // namespace kvemu::bdm
