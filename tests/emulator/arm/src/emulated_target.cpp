#include "kvemu/arm/emulated_target.h"

namespace kvemu::arm {
namespace {

constexpr std::uint8_t kEscape = 7;
constexpr std::uint8_t kAcknowledge = 0xEE;
constexpr std::uint32_t kOtherTapIdcode = 0x0BA00477;

}  // namespace

EmulatedTarget::EmulatedTarget(EmulatedTargetConfig config)
    : memory_(std::make_shared<SparseMemory>()),
      mem_ap_(std::make_shared<MemAp>(memory_, config.mem_ap)),
      port_(config.dp),
      sw_dp_(port_),
      jtag_dp_(std::make_shared<JtagDp>(port_)) {
  port_.attach_ap(0, mem_ap_);
  std::vector<std::shared_ptr<JtagTap>> taps;
  std::uint32_t serial = 0;
  auto add_other = [&](unsigned ir_length) {
    auto tap = std::make_shared<IdcodeTap>(ir_length, 1, kOtherTapIdcode + (++serial << 28));
    others_.push_back(tap);
    taps.push_back(tap);
  };
  for (unsigned length : config.taps_towards_tdo) add_other(length);
  taps.push_back(jtag_dp_);
  for (unsigned length : config.taps_towards_tdi) add_other(length);
  chain_ = std::make_unique<TapChain>(std::move(taps));
  engine_ = std::make_unique<ShiftEngine>(&sw_dp_, chain_.get());
}

std::optional<std::vector<std::uint8_t>> EmulatedTarget::handle_request(std::span<const std::uint8_t> payload) {
  if (payload.size() < 2 || payload[0] != kEscape) return std::nullopt;
  auto reply = engine_->handle_probe_command(payload.subspan(1), ShiftWireForm::usb);
  if (!reply) return std::nullopt;
  reply->insert(reply->begin(), kAcknowledge);
  return reply;
}

std::vector<std::uint8_t> EmulatedTarget::handle_network_command(std::span<const std::uint8_t> command) {
  auto reply = engine_->handle_probe_command(command, ShiftWireForm::bit_reversed);
  return reply ? *reply : std::vector<std::uint8_t>{};
}

}  // namespace kvemu::arm
