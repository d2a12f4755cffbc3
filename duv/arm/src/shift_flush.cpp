// Packs the queue into shift packets, sends them and stores the replies.
#include <vector>

#include "core_state.h"
#include "kv/probe/back_end_commands.h"
#include "shift_queue_state.h"

using kv::probe::probe_command;
using kv::probe::ProbeCommand;
using kv::transport::TransportKind;

namespace kv::arm {
namespace {

constexpr std::uint8_t kMask[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }

struct LinkForm {
  TransportKind transport = TransportKind::usb_probe;
  bool swd = false;
  bool presets = false;
  std::size_t reply_bytes() const { return swd ? 5 : 2; }
};

void encode_usb(const data_xchng_data_type& e, const LinkForm& form, std::vector<std::uint8_t>& out) {
  if (form.presets) {
    for (std::uint8_t slot = kFirstPresetSlot; slot < kFirstTmsPresetSlot; ++slot) {
      const ShiftPreset& p = preset_slot(slot);
      if (p.bit_count == e.bit_count && p.tdi == e.tdi_bits && p.tms == e.tms_bits) {
        out.push_back(slot);
        return;
      }
    }
    for (std::uint8_t slot = kFirstTmsPresetSlot; slot < kFirstPresetSlot + kPresetSlotCount; ++slot) {
      const ShiftPreset& p = preset_slot(slot);
      if (p.bit_count == e.bit_count && p.tms == e.tms_bits) {
        out.insert(out.end(), {slot, hi(e.tdi_bits), lo(e.tdi_bits)});
        return;
      }
    }
  }
  out.insert(out.end(), {e.bit_count, hi(e.tdi_bits), lo(e.tdi_bits), hi(e.tms_bits), lo(e.tms_bits)});
}

void encode_network(const data_xchng_data_type& e, const LinkForm& form, std::vector<std::uint8_t>& out) {
  using arm_detail::reverse_bits;
  if (form.swd) {
    out.insert(out.end(),
               {reverse_bits(e.bit_count), reverse_bits(hi(e.tdi_bits)), reverse_bits(lo(e.tdi_bits)),
                reverse_bits(hi(e.tms_bits)), reverse_bits(lo(e.tms_bits))});
    return;
  }
  out.insert(out.end(), {e.bit_count, reverse_bits(hi(e.tdi_bits)), reverse_bits(hi(e.tms_bits)),
                         reverse_bits(lo(e.tdi_bits)), reverse_bits(lo(e.tms_bits))});
}

void store_reply(data_xchng_data_type& e, const LinkForm& form, const std::uint8_t* b) {
  using arm_detail::reverse_bits;
  if (form.swd) {
    std::uint32_t data = 0;
    std::uint8_t status = 0;
    if (form.transport == TransportKind::usb_probe) {
      status = b[0];
      data = (std::uint32_t{b[1]} << 8) | b[2] | (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[4]} << 16);
    } else {
      status = reverse_bits(b[0]);
      data = reverse_bits(b[1]) | (std::uint32_t{reverse_bits(b[2])} << 8) |
             (std::uint32_t{reverse_bits(b[3])} << 16) | (std::uint32_t{reverse_bits(b[4])} << 24);
    }
    e.bit_count = status;
    e.tdi_bits = static_cast<std::uint16_t>(data);
    e.tms_bits = static_cast<std::uint16_t>(data >> 16);
    return;
  }
  if (form.transport == TransportKind::usb_probe) {
    e.tdi_bits = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return;
  }
  const unsigned n = e.bit_count;
  std::uint32_t capture = static_cast<std::uint32_t>(reverse_bits(b[1]) & kMask[n % 8]) << 8;
  if (n > 8) capture |= static_cast<std::uint32_t>(reverse_bits(b[0])) << (16 - n);
  e.tdi_bits = static_cast<std::uint16_t>(capture);
}

// Takes entries from `first` until a limit is crossed; the crossing entry still goes.
std::int32_t build_packet(std::int32_t first, std::int32_t count, const LinkForm& form,
                          std::uint32_t max_payload, std::vector<std::uint8_t>& body) {
  const auto& entries = arm_detail::queue_state().entries;
  const std::size_t length_limit = max_payload > 9 ? max_payload - 9 : 0;
  const std::size_t reply_limit = max_payload > 2 ? max_payload - 2 : 0;
  std::size_t expected_reply = 0;
  std::int32_t i = first;
  while (i < count) {
    const data_xchng_data_type& e = entries[static_cast<std::size_t>(i)];
    expected_reply += 2;
    if (form.transport == TransportKind::usb_probe)
      encode_usb(e, form, body);
    else
      encode_network(e, form, body);
    ++i;
    if (body.size() > length_limit || expected_reply > reply_limit) break;
  }
  return i;
}

void send_packet(std::int32_t first, std::int32_t end, const LinkForm& form,
                 const std::vector<std::uint8_t>& body) {
  const auto entries_in_packet = static_cast<std::uint16_t>(end - first);
  std::vector<std::uint8_t> command =
      probe_command(form.swd ? ProbeCommand::swd_shift_packet : ProbeCommand::jtag_shift_packet,
                    {hi(entries_in_packet), lo(entries_in_packet)});
  command.insert(command.end(), body.begin(), body.end());
  std::vector<std::uint8_t> reply(static_cast<std::size_t>(entries_in_packet) * form.reply_bytes());
  shift_packet_sink().exchange(command, ProbeTimeout::long_5000ms, reply);
  auto& entries = arm_detail::queue_state().entries;
  for (std::int32_t i = first; i < end; ++i)
    store_reply(entries[static_cast<std::size_t>(i)], form,
                reply.data() + static_cast<std::size_t>(i - first) * form.reply_bytes());
}

}  // namespace

void flush_queue(std::int32_t decode_up_to) {
  arm_detail::ShiftQueueState& q = arm_detail::queue_state();
  if (q.queue_count == 0) return;
  ShiftPacketSink& sink = shift_packet_sink();
  LinkForm form;
  form.transport = sink.transport_kind();
  form.swd = dap_is_swd();
  form.presets = presets_in_use();
  // A host-driven cable has no shift packets; this platform has no such port.
  if (form.transport != TransportKind::cable) {
    const std::uint32_t max_payload = sink.max_packet_size();
    std::int32_t first = 0;
    while (first < q.queue_count) {
      std::vector<std::uint8_t> body;
      const std::int32_t end = build_packet(first, q.queue_count, form, max_payload, body);
      send_packet(first, end, form, body);
      first = end;
    }
  }
  q.last_flush_count = q.queue_count;
  q.queue_count = 0;
  q.last_decoded_index = -1;
  if (decode_up_to != kDecodeNone) decode_queue_results(decode_up_to);
}

}  // namespace kv::arm
