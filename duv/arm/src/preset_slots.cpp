/*
 * Keeps one table of frequent shift patterns and uses it twice: to load the probe's preset slots
 * and to find the slot that matches a queued entry. Two hash maps are built from the table at
 * compile time, so the slot numbers found here agree with those uploaded. One map compares TDI,
 * TMS and bit count, the other leaves TDI out. The upload takes place only under the conditions of
 * presets_in_use(), and a slot number means nothing to the probe before it.
 */
#include <array>
#include <vector>

#include "core_state.h"
#include "kv/probe/back_end_commands.h"
#include "shift_queue_state.h"

using kv::probe::probe_command;
using kv::probe::ProbeCommand;
using kv::transport::TransportKind;
using kv::transport::usbtethra_type_type;

namespace kv::arm {
namespace {

// Common TMS walks and DPACC/APACC headers; slots 80..95 match on TMS and bit count alone.
constexpr ShiftPreset kPresets[kPresetSlotCount] = {
    {0x0000, 0x0001, 2},
    {0x0000, 0x0001, 3},
    {0x0000, 0x0001, 1},
    {0x0002, 0x0000, 3},
    {0x738A, 0x0000, 16},
    {0x738E, 0x0000, 16},
    {0x0000, 0x0000, 3},
    {0x0000, 0x0000, 16},
    {0x0000, 0x0003, 4},
    {0x01FA, 0x0100, 9},
    {0x0007, 0x0000, 16},
    {0x0004, 0x0000, 16},
    {0x01FB, 0x0100, 9},
    {0x0003, 0x0000, 16},
    {0x8000, 0x0000, 16},
    {0x0192, 0x0000, 16},
    {0, 0x0000, 16},
    {0, 0x0001, 2},
    {0, 0x0001, 3},
    {0, 0x0000, 3},
    {0, 0x0001, 1},
    {0, 0x0100, 9},
    {0, 0x0003, 4},
    {0, 0x001F, 6},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
};

// Preset slots by their key: open addressing in a table four times the
// number of keys, so that a look-up takes one or two probes.
template <std::size_t Buckets>
class PresetMap {
 public:
  constexpr void add(std::uint64_t key, std::uint8_t slot) {
    for (std::size_t b = bucket(key);; b = (b + 1) % Buckets) {
      // Slot 0 marks a free bucket, which works because preset slots start above 0. The key cannot
      // do this: an unused preset with all fields 0 has the key 0.
      if (slots_[b] == 0) {
        keys_[b] = key;
        slots_[b] = slot;
        return;
      }
      // The unused entries at the end of the table share one key, so only the first of them is
      // stored.
      if (keys_[b] == key) return;  // the lower slot was first and wins
    }
  }
  std::uint8_t find(std::uint64_t key) const {
    // The search ends at a match or a free bucket, so the table must never be full. A result of 0
    // means no preset matches.
    for (std::size_t b = bucket(key);; b = (b + 1) % Buckets) {
      if (slots_[b] == 0) return 0;
      if (keys_[b] == key) return slots_[b];
    }
  }

 private:
  static constexpr std::size_t bucket(std::uint64_t key) {
    // The product wraps modulo 2^64 and the shift keeps its top 6 bits, giving 0..63. That covers
    // exactly the 64 buckets used here; a larger table would need a smaller shift to spread its
    // keys.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 58) % Buckets;
  }
  std::array<std::uint64_t, Buckets> keys_{};
  std::array<std::uint8_t, Buckets> slots_{};
};

constexpr std::uint64_t full_key(std::uint8_t bit_count, std::uint16_t tdi, std::uint16_t tms) {
  // The fields occupy separate bits, so different patterns cannot share a key: 3 bits with TDI 2
  // and TMS 0 give 0x300020000.
  return std::uint64_t{bit_count} << 32 | std::uint64_t{tdi} << 16 | tms;
}
constexpr std::uint64_t tms_key(std::uint8_t bit_count, std::uint16_t tms) {
  return std::uint64_t{bit_count} << 16 | tms;
}

constexpr PresetMap<64> kFullPresets = [] {
  PresetMap<64> map;
  for (std::uint8_t k = 0; k < kFirstTmsPresetSlot - kFirstPresetSlot; ++k)
    map.add(full_key(kPresets[k].bit_count, kPresets[k].tdi, kPresets[k].tms),
            static_cast<std::uint8_t>(kFirstPresetSlot + k));
  return map;
}();

constexpr PresetMap<64> kTmsPresets = [] {
  PresetMap<64> map;
  for (std::uint8_t k = kFirstTmsPresetSlot - kFirstPresetSlot; k < kPresetSlotCount; ++k)
    map.add(tms_key(kPresets[k].bit_count, kPresets[k].tms), static_cast<std::uint8_t>(kFirstPresetSlot + k));
  return map;
}();

// The slot group's offset within its table (0 or 8) follows the command.
void upload(ProbeCommand table, std::uint8_t first_slot) {
  const bool full_form = table == ProbeCommand::preset_table;
  std::vector<std::uint8_t> command =
      probe_command(table, {static_cast<std::uint8_t>((first_slot - kFirstPresetSlot) % 16)});
  for (std::uint8_t k = 0; k < 8; ++k) {
    const ShiftPreset& p = kPresets[first_slot - kFirstPresetSlot + k];
    if (full_form) {
      command.push_back(static_cast<std::uint8_t>(p.tdi >> 8));
      command.push_back(static_cast<std::uint8_t>(p.tdi));
    }
    command.push_back(static_cast<std::uint8_t>(p.tms >> 8));
    command.push_back(static_cast<std::uint8_t>(p.tms));
    command.push_back(p.bit_count);
  }
  command.push_back(0);
  shift_packet_sink().exchange(command, ProbeTimeout::short_1250ms, {});
}

}  // namespace

namespace arm_detail {

std::uint8_t matching_full_preset(const data_xchng_data_type& e) {
  return kFullPresets.find(full_key(e.bit_count, e.tdi_bits, e.tms_bits));
}

// A hit says nothing about the entry's TDI bits, so the caller still has to convey them.
std::uint8_t matching_tms_preset(const data_xchng_data_type& e) {
  return kTmsPresets.find(tms_key(e.bit_count, e.tms_bits));
}

}  // namespace arm_detail

const ShiftPreset& preset_slot(std::uint8_t slot) {
  // A number outside the preset slots gets the last entry, whose bit count is 0, so the reference
  // returned is valid for any argument.
  const std::uint8_t index = (slot >= kFirstPresetSlot && slot < kFirstPresetSlot + kPresetSlotCount)
                                 ? static_cast<std::uint8_t>(slot - kFirstPresetSlot)
                                 : kPresetSlotCount - 1;
  return kPresets[index];
}

bool presets_in_use() {
  ShiftPacketSink& sink = shift_packet_sink();
  const usbtethra_type_type driver = sink.usb_driver();
  // All conditions must hold: JTAG rather than SWD, a USB probe, and one of the two drivers named.
  return !dap_is_swd() && sink.transport_kind() == TransportKind::usb_probe &&
         (driver == usbtethra_type_type::Usbtethra_WD || driver == usbtethra_type_type::Usbtethra_PIRREL);
}

void send_shift_pattern_table() {
  if (!presets_in_use()) return;
  // The calls follow the split between the two maps: the first sixteen slots go in full form and
  // the last sixteen in short form, eight at a time. Moving a pattern across that border changes
  // both how it is matched and how it is sent.
  upload(ProbeCommand::preset_table, 64);
  upload(ProbeCommand::preset_table, 72);
  upload(ProbeCommand::preset_table_short, 80);
  upload(ProbeCommand::preset_table_short, 88);
}

}  // namespace kv::arm
