// Batched probe commands: framed into one buffer, sent as one command.
#include "kv/probe/command_batch.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "probe_state.h"

namespace kv::probe {
namespace {

using transport::kUsbProbeHeaderSize;
using transport::TransportKind;
using transport::usb_transfer_buffer;

// Escape, sub-command and the 16-bit count in front of the batched commands.
constexpr std::size_t kBatchHeaderSize = 4;

// Either wholly empty, as after a clear, or holding at least the 4 header bytes. The count is kept
// apart and enters the header only at the flush. A flush on a USB probe leaves the batch active
// and empty.
struct CommandBatchState {
  bool active = false;
  std::uint16_t count = 0;
  std::vector<std::uint8_t> packet;  // header and batched commands
};

CommandBatchState& batch_state() {
  static UnitState<CommandBatchState> s;
  return *s;
}

bool on_usb_probe() { return probe_transport_kind() == TransportKind::usb_probe; }

// Turning HS_ERROR bad makes later sends and receives do nothing until it is repaired, so one
// failure stops the rest of the sequence.
void log_failure(const std::string& text) {
  set_HS_ERROR(kHsBad);
  debug_log(std::string(hs_error_text().view()) + text);
}

void start_empty_batch() {
  auto& b = batch_state();
  b.active = true;
  b.count = 0;
  b.packet.assign({kProbeEscapeControl, kCommandBatchSubCommand, 0, 0});
}

// The pending command behind its own frame header, taken out of the
// transmit buffer before a flush reuses it.
std::vector<std::uint8_t> take_pending_command(std::uint8_t last) {
  auto& pending = probe_detail::protocol_state().usb_command_count;
  auto& frame = usb_transfer_buffer();
  // The last byte goes behind those collected and the count includes it: 3 pending bytes and the
  // last give the header AA 55 00 04 and a result of 8 bytes. The pending count must be read
  // before it is zeroed, since the reference writes straight into the protocol state.
  frame[kUsbProbeHeaderSize + pending] = last;
  const auto count = static_cast<std::uint16_t>(pending + 1);
  pending = 0;
  frame[0] = 0xAA;
  frame[1] = 0x55;
  frame[2] = static_cast<std::uint8_t>(count >> 8);
  frame[3] = static_cast<std::uint8_t>(count);
  return {frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(kUsbProbeHeaderSize + count)};
}

// Needs a count of at least 1, because count - 1u would wrap at 0; the flush returns before this
// for an empty batch. For a single command there is nothing left to read.
bool all_acknowledged(std::uint16_t count) {
  // The exchange checked the first acknowledge; the others follow it.
  std::vector<std::uint8_t> rest(count - 1u);
  if (!receive_probe_bytes(rest)) return false;
  const auto refused =
      std::find_if(rest.begin(), rest.end(), [](std::uint8_t b) { return b != kProbeAcknowledge; });
  if (refused == rest.end()) return true;
  // Commands are numbered from 1 and the first is not in rest, hence the 2: a refusal at index 1
  // of a batch of 5 is reported as command 3 of 5.
  log_failure(" ERROR RECEIVING 0xEE FOR BATCHED COMMAND " + std::to_string(refused - rest.begin() + 2) +
              " OF " + std::to_string(count) + " : HS_ERROR := 0");
  return false;
}

}  // namespace

bool probe_command_batch_active() { return batch_state().active; }
std::uint16_t batched_command_count() { return batch_state().count; }

std::uint16_t probe_command_batch_length() {
  const auto& packet = batch_state().packet;
  // After a clear the packet has no header, and subtracting its size would wrap.
  return static_cast<std::uint16_t>(packet.size() < kBatchHeaderSize ? 0 : packet.size() - kBatchHeaderSize);
}

// Commands batched but not yet flushed are dropped, not sent.
void begin_probe_command_batch() {
  if (on_usb_probe()) start_empty_batch();
}

void batch_pending_probe_command(std::uint8_t last) {
  if (!on_usb_probe()) return;
  if (!hs_error_good()) {
    // Bytes already collected are discarded, or they would become the start of the next command.
    probe_detail::protocol_state().usb_command_count = 0;
    return;
  }
  const std::vector<std::uint8_t> command = take_pending_command(last);
  // Measured against an otherwise empty batch: such a command would not fit even after a flush. It
  // is lost, while the commands batched before it stay.
  if (kBatchHeaderSize + command.size() > max_probe_packet_size()) {
    log_failure(" ERROR - BATCHED COMMAND LONGER THAN " + std::to_string(max_probe_packet_size()) +
                " BYTES : HS_ERROR := 0");
    return;
  }
  if (!batch_state().active) start_empty_batch();
  // With a limit of 64, a packet of 60 bytes and a command of 8 would reach 68, so the 60 are sent
  // first and the command starts the new packet at 12 bytes. If that flush fails, the command is
  // dropped below.
  if (batch_state().packet.size() + command.size() > max_probe_packet_size())
    flush_probe_command_batch(kCommandBatchTimeoutMs);
  if (!hs_error_good()) return;
  auto& b = batch_state();
  b.packet.insert(b.packet.end(), command.begin(), command.end());
  ++b.count;
}

bool flush_probe_command_batch(std::uint32_t timeout_ms) {
  if (!on_usb_probe()) return true;
  // The batch is taken out and restarted before anything is sent, so its commands are gone whether
  // or not the exchange works and a later flush cannot send them twice.
  std::vector<std::uint8_t> packet = std::move(batch_state().packet);
  const std::uint16_t count = batch_state().count;
  start_empty_batch();
  if (count == 0) return true;
  packet[2] = static_cast<std::uint8_t>(count >> 8);
  packet[3] = static_cast<std::uint8_t>(count);
  // All but the last byte are only collected; the last one triggers the exchange and carries the
  // timeout for the whole batch.
  send_probe_bytes(std::span(packet).first(packet.size() - 1));
  send_last_probe_byte_timeout(packet.back(), timeout_ms);
  // The remaining acknowledges are read only when the exchange itself worked.
  return hs_error_good() && all_acknowledged(count);
}

void clear_probe_command_batch() { batch_state() = CommandBatchState{}; }

}  // namespace kv::probe
