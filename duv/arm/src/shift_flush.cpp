// Packs the queue into shift packets, sends them, stores the replies and
// checks every acknowledge; sends again what the target answered WAIT.
#include <algorithm>
#include <array>
#include <string>

#include "core_state.h"
#include "kv/host_services.h"
#include "kv/probe/back_end_commands.h"
#include "kv/trace_log.h"
#include "shift_queue_state.h"

using kv::probe::probe_command_prefix;
using kv::probe::ProbeCommand;
using kv::transport::TransportKind;

namespace kv::arm {
namespace {

using arm_detail::queue_state;
using arm_detail::reverse_bits;
using arm_detail::ShiftQueueState;

constexpr std::uint8_t kMask[8] = {0xFF, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
constexpr std::size_t kPacketHeader = 4;
// The longest entry form: the entry that crosses the length limit still goes.
constexpr std::size_t kLongestEntry = 5;

std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }

struct LinkForm {
  TransportKind transport = TransportKind::usb_probe;
  bool swd = false;
  bool presets = false;
  std::uint32_t max_payload = 0;
  std::size_t reply_bytes() const { return swd ? 5 : 2; }
};

std::uint8_t* put5(std::uint8_t* out, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                   std::uint8_t e) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
  out[4] = e;
  return out + 5;
}

std::uint8_t* encode_usb(const data_xchng_data_type& e, const LinkForm& form, std::uint8_t* out) {
  if (form.presets) {
    if (const std::uint8_t slot = arm_detail::matching_full_preset(e); slot != 0) {
      *out = slot;
      return out + 1;
    }
    if (const std::uint8_t slot = arm_detail::matching_tms_preset(e); slot != 0) {
      out[0] = slot;
      out[1] = hi(e.tdi_bits);
      out[2] = lo(e.tdi_bits);
      return out + 3;
    }
  }
  return put5(out, e.bit_count, hi(e.tdi_bits), lo(e.tdi_bits), hi(e.tms_bits), lo(e.tms_bits));
}

std::uint8_t* encode_network(const data_xchng_data_type& e, const LinkForm& form, std::uint8_t* out) {
  if (form.swd)
    return put5(out, reverse_bits(e.bit_count), reverse_bits(hi(e.tdi_bits)), reverse_bits(lo(e.tdi_bits)),
                reverse_bits(hi(e.tms_bits)), reverse_bits(lo(e.tms_bits)));
  return put5(out, e.bit_count, reverse_bits(hi(e.tdi_bits)), reverse_bits(hi(e.tms_bits)),
              reverse_bits(lo(e.tdi_bits)), reverse_bits(lo(e.tms_bits)));
}

void store_reply(data_xchng_data_type& e, const LinkForm& form, const std::uint8_t* b) {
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

void store_replies(std::int32_t first, std::int32_t end, const LinkForm& form, const std::uint8_t* reply) {
  data_xchng_data_type* e = queue_state().entries.data() + first;
  data_xchng_data_type* const last = queue_state().entries.data() + end;
  // The common link on its own: a USB probe in SWD.
  if (form.swd && form.transport == TransportKind::usb_probe) {
    for (; e != last; ++e, reply += 5) {
      e->bit_count = reply[0];
      e->tdi_bits = static_cast<std::uint16_t>((reply[1] << 8) | reply[2]);
      e->tms_bits = static_cast<std::uint16_t>((reply[3] << 8) | reply[4]);
    }
    return;
  }
  for (; e != last; ++e, reply += form.reply_bytes()) store_reply(*e, form, reply);
}

// Entries [first, end) of the queue.
struct Span {
  std::int32_t first = 0;
  std::int32_t end = 0;
};

// The entries of one send, one span after the other: a replay is its setup
// and the entries from its replay point on, in the same packets.
struct Stretch {
  std::array<Span, 2> spans{};
  std::size_t count = 0;
};

// Where a send stands: the next entry is `index` of span `part`.
struct Position {
  std::size_t part = 0;
  std::int32_t index = 0;
};

// Past the end of a span: the first entry of the next span that has any.
Position settled(const Stretch& s, Position p) {
  while (p.part < s.count && p.index >= s.spans[p.part].end) {
    ++p.part;
    if (p.part < s.count) p.index = s.spans[p.part].first;
  }
  return p;
}

// Encodes requests from `at` into the packet until a limit is crossed (the
// crossing entry still goes); returns where the packet ends and its entry count.
Position build_packet(const Stretch& stretch, Position at, const LinkForm& form, std::size_t& length,
                      std::int32_t& entries) {
  ShiftQueueState& q = queue_state();
  const std::size_t length_limit = form.max_payload > 9 ? form.max_payload - 9 : 0;
  const std::size_t reply_limit = form.max_payload > 2 ? form.max_payload - 2 : 0;
  std::uint8_t* const body = q.packet.data() + kPacketHeader;
  std::uint8_t* out = body;
  std::size_t expected_reply = 0;
  entries = 0;
  while (at.part < stretch.count) {
    const data_xchng_data_type& e = q.requests[static_cast<std::size_t>(at.index)];
    at = settled(stretch, {at.part, at.index + 1});
    ++entries;
    out =
        form.transport == TransportKind::usb_probe ? encode_usb(e, form, out) : encode_network(e, form, out);
    expected_reply += 2;
    if (static_cast<std::size_t>(out - body) > length_limit || expected_reply > reply_limit) break;
  }
  length = static_cast<std::size_t>(out - q.packet.data());
  return at;
}

// Stores the replies of the `entries` entries from `at` on, span by span.
void store_packet_replies(const Stretch& stretch, Position at, std::int32_t entries, const LinkForm& form,
                          const std::uint8_t* reply) {
  while (entries > 0) {
    const std::int32_t end = std::min(stretch.spans[at.part].end, at.index + entries);
    store_replies(at.index, end, form, reply);
    reply += static_cast<std::size_t>(end - at.index) * form.reply_bytes();
    entries -= end - at.index;
    at = settled(stretch, {at.part, end});
  }
}

// Sends the requests of `stretch` and stores their replies; FALSE when the
// link failed, and the entries not answered then hold zeros.
bool send_stretch(const Stretch& stretch, const LinkForm& form) {
  ShiftQueueState& q = queue_state();
  const auto header =
      probe_command_prefix(form.swd ? ProbeCommand::swd_shift_packet : ProbeCommand::jtag_shift_packet);
  bool linked = true;
  Position at = settled(stretch, {0, stretch.count > 0 ? stretch.spans[0].first : 0});
  while (at.part < stretch.count) {
    std::size_t length = 0;
    std::int32_t entries = 0;
    const Position packet_end = build_packet(stretch, at, form, length, entries);
    q.packet[0] = header[0];
    q.packet[1] = header[1];
    q.packet[2] = hi(static_cast<std::uint16_t>(entries));
    q.packet[3] = lo(static_cast<std::uint16_t>(entries));
    const std::size_t reply_length = static_cast<std::size_t>(entries) * form.reply_bytes();
    std::uint8_t* reply = q.reply.data();
    if (linked)
      linked = shift_packet_sink().exchange(std::span(q.packet.data(), length), ProbeTimeout::long_5000ms,
                                            std::span(reply, reply_length));
    if (!linked) std::fill_n(reply, reply_length, std::uint8_t{0});
    store_packet_replies(stretch, at, entries, form, reply);
    at = packet_end;
  }
  return linked;
}

bool send_range(std::int32_t first, std::int32_t end, const LinkForm& form) {
  return send_stretch({{Span{first, end}}, 1}, form);
}

enum class Ack : std::uint8_t { ok, wait, invalid };

Ack ack_of(const data_xchng_data_type& e, bool swd) {
  if (swd) {
    const std::uint32_t ack = e.bit_count & 0xE0u;
    if (ack == kSwdAckOk || ack == kSwdAckFault) return Ack::ok;
    return ack == kSwdAckWait ? Ack::wait : Ack::invalid;
  }
  if ((e.result_flags & kFlagJtagAck) == 0) return Ack::ok;
  const std::uint16_t ack = e.tdi_bits & 7u;
  if (ack == kJtagAckOk) return Ack::ok;
  return ack == kJtagAckWait ? Ack::wait : Ack::invalid;
}

struct AckCheck {
  std::int32_t first_wait = -1;
  bool invalid = false;
};

// A transfer without a valid acknowledge ends the check: what follows it is
// not to be trusted, WAIT or not.
void check_acks(std::int32_t first, std::int32_t end, bool swd, AckCheck& check) {
  const auto& entries = queue_state().entries;
  for (std::int32_t i = first; i < end && !check.invalid; ++i) {
    const Ack ack = ack_of(entries[static_cast<std::size_t>(i)], swd);
    if (ack == Ack::invalid) check.invalid = true;
    if (ack == Ack::wait && check.first_wait < 0) check.first_wait = i;
  }
}

// The last replay point at or before `index` (the flush's start when none is).
arm_detail::ReplayPoint replay_point_for(std::int32_t index) {
  const auto& points = queue_state().replay_points;
  auto after = std::upper_bound(points.begin(), points.end(), index,
                                [](std::int32_t i, const arm_detail::ReplayPoint& p) { return i < p.index; });
  if (after == points.begin()) return {0, {}};
  return (after - 1)->at(index);
}

// Entries queued behind the flushed ones for one send, then dropped again:
// [first, end) of the requests.
template <typename Queue>
void queue_scratch(Queue queue, std::int32_t& first, std::int32_t& end) {
  ShiftQueueState& q = queue_state();
  first = end = q.queue_count;
  const std::size_t points = q.replay_points.size();
  ++q.replay_group_depth;  // the scratch entries mark nothing
  q.capacity = first + arm_detail::kScratchEntries;
  queue();
  q.capacity = kShiftQueueSize;
  --q.replay_group_depth;
  end = q.queue_count;
  q.replay_points.resize(points);
  q.queue_count = first;
  std::copy(q.entries.begin() + first, q.entries.begin() + end, q.requests.begin() + first);
}

void abort_stalled_transfer(const LinkForm& form, const std::string& why) {
  std::int32_t first = 0;
  std::int32_t end = 0;
  queue_scratch(arm_detail::queue_dap_abort, first, end);
  send_range(first, end, form);
  write_status_line("Error - the target answered WAIT " + why + ": the transfer was aborted (DAPABORT)");
}

// Sends what was answered WAIT again until every transfer is answered;
// FALSE when the link failed, an acknowledge was invalid or the WAITs did not end.
bool settle_acknowledges(std::int32_t count, const LinkForm& form) {
  AckCheck check;
  check_acks(0, count, form.swd, check);
  for (int send = 1;; ++send) {
    if (check.invalid) {
      debug_log("Error - a transfer got no valid acknowledge: the shift packet failed");
      return false;
    }
    if (check.first_wait < 0) return true;
    // A transfer that no replay point covers (queued outside every
    // ReplayGroup) or that must not be sent twice may not bear a second send:
    // a DRW read that runs an instruction, a FIFO byte. With points in the
    // flush it is given up, not repeated.
    const bool unrepeatable = !queue_state().replay_points.empty() &&
                              queue_state().unrepeatable[static_cast<std::size_t>(check.first_wait)];
    if (send >= kWaitRetries || unrepeatable) {
      abort_stalled_transfer(form, unrepeatable ? "to a transfer that cannot be sent again"
                                                : std::to_string(kWaitRetries) + " times");
      return false;
    }
    const arm_detail::ReplayPoint point = replay_point_for(check.first_wait);
    std::int32_t setup_first = 0;
    std::int32_t setup_end = 0;
    queue_scratch([&] { arm_detail::queue_replay_setup(point.setup); }, setup_first, setup_end);
    if (!send_stretch({{Span{setup_first, setup_end}, Span{point.index, count}}, 2}, form)) return false;
    check = {};
    check_acks(setup_first, setup_end, form.swd, check);
    if (check.first_wait >= 0) check.first_wait = point.index;
    check_acks(point.index, count, form.swd, check);
  }
}

// A JTAG entry clocks 1..16 bits. Any other count is an SWD request queued
// before the link changed to JTAG (a programmer that refuses SWD, say): sent,
// it would be a scan of the wrong length and its capture nonsense.
bool jtag_entries_fit(std::int32_t count) {
  const auto& entries = queue_state().entries;
  const auto misfit =
      std::find_if(entries.begin(), entries.begin() + count,
                   [](const data_xchng_data_type& e) { return e.bit_count == 0 || e.bit_count > 16; });
  if (misfit == entries.begin() + count) return true;
  debug_log("Error - a JTAG shift of " + std::to_string(misfit->bit_count) +
            " bits is not one of this link's transfers: the queue was dropped unsent");
  return false;
}

// Room for the longest packet and its reply, kept from one flush to the next.
void make_room(const LinkForm& form) {
  ShiftQueueState& q = queue_state();
  const std::size_t packet = kPacketHeader + form.max_payload + kLongestEntry;
  if (q.packet.size() < packet) q.packet.resize(packet);
  if (q.reply.size() < packet) q.reply.resize(packet);
}

}  // namespace

void flush_queue(std::int32_t decode_up_to) {
  ShiftQueueState& q = queue_state();
  if (q.queue_count == 0) return;
  ShiftPacketSink& sink = shift_packet_sink();
  LinkForm form;
  form.transport = sink.transport_kind();
  form.swd = dap_is_swd();
  form.presets = presets_in_use();
  const std::int32_t count = q.queue_count;
  bool good = false;
  // A host-driven cable has no shift packets; this platform has no such port.
  if (form.transport != TransportKind::cable && (form.swd || jtag_entries_fit(count))) {
    form.max_payload = sink.max_packet_size();
    make_room(form);
    std::copy(q.entries.begin(), q.entries.begin() + count, q.requests.begin());
    good = send_range(0, count, form);
    if (!good) debug_log("Error - the probe link failed during a shift packet");
    good = good && settle_acknowledges(count, form);
  }
  q.flush_failed = !good;
  q.flushed_swd = form.swd;
  q.last_flush_count = count;
  q.queue_count = 0;
  q.last_decoded_index = -1;
  q.replay_points.clear();
  if (q.replay_group_depth > 0) arm_detail::mark_replay_point(q.open_group_setup);
  if (decode_up_to != kDecodeNone) decode_queue_results(decode_up_to);
}

}  // namespace kv::arm
