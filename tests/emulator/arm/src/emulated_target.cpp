/*
 * Ties a simulated probe to a simulated Arm target. Commands arrive in a USB or a network framing
 * and meet in one handler, which offers them first to the shift engine and then to the probe's own
 * commands. Both wire protocols work on one debug port, whose AP 0 leads to the target bus. The
 * block commands share that port, while quick halt and timed reads go straight to the bus.
 */
#include "kvemu/arm/emulated_target.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kAcknowledge = 0xEE;
constexpr std::uint32_t kOtherTapIdcode = 0x0BA00477;

constexpr std::uint8_t kSwdPacket = 4;
constexpr std::uint8_t kJtagPacket = 5;
constexpr std::uint8_t kFullPresets = 0x10;
constexpr std::uint8_t kTmsPresets = 0x11;
constexpr std::uint8_t kReadStatus = 0;
constexpr std::uint8_t kWriteData = 1;
constexpr std::uint8_t kWriteControl = 2;
constexpr std::uint8_t kTimedReadPair = 0x70;
constexpr std::int64_t kMicrosecondsPerProbeUnit = 1000;
constexpr std::uint8_t kStartUp = 0x1E;
constexpr std::uint8_t kQuickHalt = 1;
constexpr std::uint8_t kEarlyStartUp = 2;

constexpr std::uint32_t kDhcsr = 0xE000EDF0;
constexpr std::uint32_t kDhcsrHalt = 0xA05F0003;

}  // namespace

// A bus given in the config takes the place of the sparse memory for the MEM-AP and for the direct
// bus accesses below.
EmulatedTarget::EmulatedTarget(EmulatedTargetConfig config)
    : memory_(std::make_shared<SparseMemory>()),
      bus_(config.bus ? config.bus : memory_),
      device_(std::move(config.device)),
      probe_status_(config.probe_status),
      mem_ap_(std::make_shared<MemAp>(bus_, config.mem_ap)),
      port_(config.dp),
      sw_dp_(port_),
      jtag_dp_(std::make_shared<JtagDp>(port_)),
      block_commands_(port_, &link_) {
  port_.attach_ap(0, mem_ap_);
  std::vector<std::shared_ptr<JtagTap>> taps;
  std::uint32_t serial = 0;
  auto add_other = [&](unsigned ir_length) {
    // The serial number goes into the top four bits, so the first extra tap answers 0x1BA00477 and
    // the second 0x2BA00477. The seventeenth would repeat the first.
    auto tap = std::make_shared<IdcodeTap>(ir_length, 1, kOtherTapIdcode + (++serial << 28));
    others_.push_back(tap);
    taps.push_back(tap);
  };
  // Index 0 of the chain is the tap whose bits leave on TDO first, so the taps towards TDO must be
  // added before the debug port and those towards TDI after it.
  for (unsigned length : config.taps_towards_tdo) add_other(length);
  taps.push_back(jtag_dp_);
  for (unsigned length : config.taps_towards_tdi) add_other(length);
  chain_ = std::make_unique<TapChain>(std::move(taps));
  engine_ = std::make_unique<ShiftEngine>(&sw_dp_, chain_.get(), &link_);
}

void EmulatedTarget::write_probe_data_register(std::uint8_t value) {
  const bool was_asserted = reset_asserted();
  data_register_ = value;
  // Only a change of the reset line has effects; rewriting the same level, or changing other bits,
  // just stores the value.
  if (reset_asserted() == was_asserted) return;
  if (device_) device_->hold_in_reset(reset_asserted());
  if (reset_hook_) reset_hook_(reset_asserted());
  // Quick halt acts on the release of reset and is used up by it. The device leaves reset before
  // the halt is written, so that the write meets a running core and is not lost to the reset.
  if (reset_asserted() || !quick_halt_armed_ || !device_) return;
  quick_halt_armed_ = false;
  ++quick_halts_;
  bus_->write(kDhcsr, 4, kDhcsrHalt);
}

// Quick halt and early start-up succeed with an empty reply; other modes answer one zero byte.
// Arming lasts until a release of reset uses it, even if another mode is sent in between.
void EmulatedTarget::start_up(std::uint8_t mode, std::vector<std::uint8_t>& reply) {
  start_up_mode_ = mode;
  if (mode == kQuickHalt) quick_halt_armed_ = true;
  if (mode != kQuickHalt && mode != kEarlyStartUp) reply.push_back(0);
}

std::optional<std::vector<std::uint8_t>> EmulatedTarget::target_command(std::uint8_t sub,
                                                                        std::span<const std::uint8_t> args) {
  // Block commands go first because their length varies and they check it themselves.
  switch (sub) {
    case kBlockWriteCommand:
      return block_commands_.write(args);
    case kBlockReadCommand:
      return block_commands_.read(args);
    default:
      break;
  }
  // The rest take a fixed argument count; firmware stays silent on any other.
  std::vector<std::uint8_t> reply;
  switch (sub) {
    case kReadStatus:
      if (!args.empty()) return std::nullopt;
      reply = {static_cast<std::uint8_t>(probe_status_ >> 8), static_cast<std::uint8_t>(probe_status_)};
      return reply;
    case kWriteData:
      if (args.size() != 1) return std::nullopt;
      write_probe_data_register(args[0]);
      // An empty reply is still an answer: over USB it becomes a lone acknowledge byte, whereas
      // nullopt sends nothing.
      return reply;
    case kWriteControl:
      if (args.size() != 1) return std::nullopt;
      control_register_ = args[0];
      return reply;
    case kStartUp:
      if (args.size() != 1) return std::nullopt;
      start_up(args[0], reply);
      return reply;
    case kTimedReadPair:
      if (args.size() != 5) return std::nullopt;
      return timed_read_pair(args);
    default:
      return std::nullopt;
  }
}

// Big-endian address and a count of milliseconds; the two words come back
// big-endian. A read the bus refuses answers 0.
std::vector<std::uint8_t> EmulatedTarget::timed_read_pair(std::span<const std::uint8_t> args) {
  const std::uint32_t address = static_cast<std::uint32_t>(args[0]) << 24 |
                                static_cast<std::uint32_t>(args[1]) << 16 |
                                static_cast<std::uint32_t>(args[2]) << 8 | args[3];
  const auto read_word = [&] {
    std::uint32_t value = 0;
    if (!bus_->read(address, 4, value)) value = 0;
    return value;
  };
  const std::uint32_t first = read_word();
  // The wait sits between the two reads so that the target can move on in the meantime; a count of
  // 5 asks for 5000 microseconds.
  if (probe_wait_) probe_wait_(args[4] * kMicrosecondsPerProbeUnit);
  const std::uint32_t second = read_word();
  std::vector<std::uint8_t> reply;
  for (const std::uint32_t word : {first, second})
    for (int shift = 24; shift >= 0; shift -= 8) reply.push_back(static_cast<std::uint8_t>(word >> shift));
  return reply;
}

std::optional<std::vector<std::uint8_t>> EmulatedTarget::handle_probe_command(
    std::span<const std::uint8_t> command, ShiftWireForm form) {
  if (command.empty()) return std::nullopt;
  const std::uint8_t sub = command[0];
  // Shift packets and presets are kept out of the record. The rest is recorded before the cut is
  // checked, so commands sent over a cut link still show up.
  if (sub != kSwdPacket && sub != kJtagPacket && sub != kFullPresets && sub != kTmsPresets)
    probe_commands_.push_back({sub, {command.begin() + 1, command.end()}});
  if (link_.cut()) return std::nullopt;
  // The engine returns nothing for a command it does not answer, which then falls through to the
  // target commands.
  if (auto reply = engine_->handle_probe_command(command, form)) return reply;
  return target_command(sub, command.subspan(1));
}

std::optional<std::vector<std::uint8_t>> EmulatedTarget::handle_request(
    std::span<const std::uint8_t> payload) {
  // The shortest request is the escape byte plus a subcommand.
  if (payload.size() < 2 || payload[0] != kEscape) return std::nullopt;
  auto reply = handle_probe_command(payload.subspan(1), ShiftWireForm::usb);
  if (!reply) return std::nullopt;
  reply->insert(reply->begin(), kAcknowledge);
  return reply;
}

std::vector<std::uint8_t> EmulatedTarget::handle_network_command(std::span<const std::uint8_t> command) {
  auto reply = handle_probe_command(command, ShiftWireForm::bit_reversed);
  // This framing has no acknowledge byte, so silence and an empty answer look the same to the
  // caller.
  return reply ? *reply : std::vector<std::uint8_t>{};
}

}  // namespace kvemu::arm
