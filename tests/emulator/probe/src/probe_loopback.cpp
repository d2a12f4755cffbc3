// The loop-back command (escape 7, 148): every data byte comes back XOR
// 0xAA, the closing zero is not echoed, and two status bytes follow.
#include "kvemu/probe/probe_model.h"

namespace kvemu {
namespace {

constexpr std::uint8_t kAcknowledge = 0xEE;
constexpr std::uint8_t kEcho = 0xAA;

}  // namespace

ProbeModel::Reply ProbeModel::loopback(std::span<const std::uint8_t> args) {
  if (args.empty()) return std::nullopt;
  ++observed_.loopback_blocks;
  std::vector<std::uint8_t> reply{kAcknowledge};
  for (std::uint8_t b : args.first(args.size() - 1)) {
    const bool corrupt = loopback_fault_ && *loopback_fault_ == loopback_echoed_++;
    reply.push_back(static_cast<std::uint8_t>(b ^ kEcho ^ (corrupt ? 0x01 : 0x00)));
  }
  reply.push_back(0);
  reply.push_back(0);
  return reply;
}

}  // namespace kvemu
