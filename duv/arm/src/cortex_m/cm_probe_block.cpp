// The probe's own block commands: the probe firmware moves a whole block
// through the MEM-AP in one exchange. Only a single JTAG target behind a
// probe that runs our firmware takes them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cm_state.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/kstring.h"
#include "kv/probe/back_end_commands.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

using kv::probe::probe_command_prefix;
using kv::probe::ProbeCommand;
using kv::transport::TransportKind;
using kv::transport::usbtethra_type_type;

namespace kv::arm {
namespace {

// Every element of a block read comes back as two 16-bit words.
constexpr std::uint32_t kReplyBytesPerElement = 4;

void append_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool word_block(std::uint32_t address, std::uint32_t count) {
  return (address & 3u) == 0 && (count & 3u) == 0 && count != 0;
}

bool probe_link() { return shift_packet_sink().transport_kind() != TransportKind::cable; }

// A block command and its reply keep their room from one command to the next.
struct BlockBuffers {
  std::vector<std::uint8_t> command;
  std::vector<std::uint8_t> reply;
};

BlockBuffers& buffers() {
  static UnitState<BlockBuffers> b;
  return *b;
}

std::vector<std::uint8_t>& start_command(ProbeCommand command) {
  std::vector<std::uint8_t>& bytes = buffers().command;
  const auto prefix = probe_command_prefix(command);
  bytes.assign(prefix.begin(), prefix.end());
  return bytes;
}

std::string pointer_hex(const void* p) {
  char text[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(text, sizeof text, "%0*llX", static_cast<int>(2 * sizeof(std::uintptr_t)),
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

}  // namespace

bool CM_use_probe_block_commands() {
  if (dap_protocol() != kDapProtocolJtag || is_jtag_daisy_chain()) return false;
  ShiftPacketSink& sink = shift_packet_sink();
  // A host-driven cable has no probe firmware to run the commands.
  if (!probe_link()) return false;
  return !(sink.transport_kind() == TransportKind::usb_probe &&
           sink.usb_driver() == usbtethra_type_type::Usbtethra_PIRREL);
}

bool CM_tethra_write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) {
  const cm_detail::LazyTraceScope scope([&] {
    return cm_detail::routine_trace("CM_tethra_write_block", {{address, 8}, {count, 8}});
  });
  // The command carries a 16-bit count: a longer block would send more data than announced.
  if (bytes == nullptr || !word_block(address, count) || count > 0xFFFFu) return false;
  std::vector<std::uint8_t>& command = start_command(ProbeCommand::block_write);
  append_big_endian(command, count, 2);
  append_big_endian(command, address, 4);
  command.insert(command.end(), bytes, bytes + count);
  std::uint8_t reply[2] = {};
  const bool linked = shift_packet_sink().exchange(command, ProbeTimeout::long_5000ms, reply);
  const bool accepted = linked && reply[0] == 0;
  cm_detail::log_result(accepted);
  return accepted;
}

bool CM_TETHRA_READ_BLOCK(std::uint32_t address, std::uint32_t count, std::uint32_t size,
                          std::uint8_t* bytes) {
  const cm_detail::LazyTraceScope scope([&] {
    return "DARIVEZE: CM_TETHRA_READ_BLOCK($" + std::string(hex_long(address)) + ",Num=$" +
           std::string(hex_long(count)) + ",Buffer_Ptr_Addr=$" + pointer_hex(bytes) + ",Error_ptr_Addr=$" +
           pointer_hex(nullptr) + ")";
  });
  if (bytes == nullptr || !word_block(address, count) || !probe_link()) return false;
  if (size != 1 && size != 2 && size != 4) return false;
  const std::uint64_t reply_length = std::uint64_t{count} / size * kReplyBytesPerElement;
  if (reply_length > 0xFFFFu) return false;
  std::vector<std::uint8_t>& command = start_command(ProbeCommand::block_read);
  append_big_endian(command, address, 4);
  append_big_endian(command, static_cast<std::uint32_t>(reply_length), 2);
  std::vector<std::uint8_t>& reply = buffers().reply;
  reply.resize(reply_length);
  const bool linked = shift_packet_sink().exchange(command, ProbeTimeout::long_5000ms, reply);
  // Element e's word w = b0 b1 b2 b3 (big-endian); the byte at block offset o
  // sits in lane (o AND 3) counted from w's top byte. Words come in address order.
  if (size == 4) {
    std::copy_n(reply.begin(), count, bytes);
  } else {
    const unsigned element_shift = size == 2 ? 1 : 0;
    for (std::uint32_t offset = 0; offset < count; ++offset)
      bytes[offset] = reply[(offset >> element_shift) * kReplyBytesPerElement + (offset & 3u)];
  }
  cm_detail::log_result(linked);
  return linked;
}

}  // namespace kv::arm
