/*
 * Carries each debug-bus access to the ROM table, a core's debug block or its CTI, and makes the
 * cores run as it does so. An aligned 32-bit read or write first runs every core for the
 * configured slice, then looks up the 4 KiB block it falls in. The CTI registers live here, one
 * Cti per core, and channel_event turns a pulse on one of them into halt or restart requests to
 * the cores. The cores share ram_, which load and peek reach directly, without running anything.
 */
#include "kvemu/armv8/armv8_cluster.h"

#include <stdexcept>
#include <utility>

#include "kvemu/cortex_a/core_config.h"
#include "kvemu/cortex_a/coresight_identification.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "shared_ram.h"
#include "v8_debug.h"

namespace kvemu::armv8 {
namespace {

std::uint32_t block_of(std::uint32_t address) { return address & ~(kBlock - 1); }

// Keeps the blocks distinct, so an address matches one component at most. The list starts with the
// ROM table, so nothing may sit on that either. Alignment of the core blocks is checked by the
// Armv8Core constructor.
void check(const ClusterConfig& config) {
  if (config.cores.empty() || config.cores.size() > 16) throw std::invalid_argument("1 to 16 cores");
  if (config.rom_table % kBlock != 0) throw std::invalid_argument("the ROM table needs a 4 KiB block");
  std::vector<std::uint32_t> blocks{config.rom_table};
  for (const CoreConfig& core : config.cores) {
    for (const std::uint32_t block : {core.debug_base, core.cti_base}) {
      for (const std::uint32_t used : blocks)
        if (used == block) throw std::invalid_argument("each component needs a 4 KiB block of its own");
      blocks.push_back(block);
    }
  }
}

}  // namespace

arm::MemApConfig apb_ap_config(const ClusterConfig& config) {
  cortex_a::CoreConfig core;
  core.rom_table = config.rom_table;
  return cortex_a::apb_ap_config(core);
}

Armv8Cluster::Armv8Cluster(ClusterConfig config) : config_(std::move(config)) {
  check(config_);
  // Made before the cores, whose constructors take a reference to it and register a watcher.
  ram_ = std::make_unique<SharedRam>(config_.ram);
  for (const CoreConfig& core : config_.cores)
    cores_.push_back(std::make_unique<Armv8Core>(core, config_, *ram_));
  ctis_.resize(cores_.size());
  for (Cti& cti : ctis_) cti.locked = config_.software_locked;
}

Armv8Cluster::~Armv8Cluster() = default;

void Armv8Cluster::run_for(std::uint64_t n) {
  // The cores take turns, each finishing its slice before the next starts, so a later core sees
  // what the earlier ones stored.
  for (auto& core : cores_) core->run_for(n);
}

bool Armv8Cluster::read(std::uint32_t address, unsigned size, std::uint32_t& value) {
  value = 0;
  if (size != 4 || (address & 3u) != 0) return false;
  // Runs before the lookup, so the register shows the state after the slice. An access to an
  // unclaimed address costs the same time, a misaligned one none.
  run_for(config_.instructions_per_access);
  const std::uint32_t block = block_of(address);
  const std::uint32_t offset = address - block;
  if (block == config_.rom_table) {
    value = read_rom_table(offset);
    return true;
  }
  for (std::size_t n = 0; n < cores_.size(); ++n) {
    if (block == config_.cores[n].debug_base) {
      value = cores_[n]->read_debug_register(offset);
      return true;
    }
    if (block == config_.cores[n].cti_base) {
      value = read_cti(n, offset);
      return true;
    }
  }
  return false;
}

bool Armv8Cluster::write(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (size != 4 || (address & 3u) != 0) return false;
  run_for(config_.instructions_per_access);
  const std::uint32_t block = block_of(address);
  const std::uint32_t offset = address - block;
  // The table is read-only: the write succeeds on the bus and changes nothing.
  if (block == config_.rom_table) return true;
  for (std::size_t n = 0; n < cores_.size(); ++n) {
    if (block == config_.cores[n].debug_base) {
      cores_[n]->write_debug_register(offset, value);
      return true;
    }
    if (block == config_.cores[n].cti_base) {
      write_cti(n, offset, value);
      return true;
    }
  }
  return false;
}

// Each core's debug block, then its CTI; a zero entry ends the table.
std::uint32_t Armv8Cluster::read_rom_table(std::uint32_t offset) const {
  if (cortex_a::is_identification(offset))
    return cortex_a::identification(offset, v8::kPartRomTable, cortex_a::kCidrRomTable);
  const std::uint32_t entry = offset / 4;
  if (entry >= 2 * cores_.size()) return 0;
  const CoreConfig& core = config_.cores[entry / 2];
  const std::uint32_t component = entry % 2 == 0 ? core.debug_base : core.cti_base;
  // An entry holds the distance from the table, not an address: 0x80010000 less 0x80000000 gives
  // 0x00010003 with the low bits set. For a component below the table the unsigned difference
  // wraps, and adding it to the base modulo 2^32 still leads there.
  return ((component - config_.rom_table) & ~(kBlock - 1)) | 3u;  // present, 32-bit format
}

std::uint32_t Armv8Cluster::read_cti(std::size_t n, std::uint32_t offset) const {
  const Cti& cti = ctis_[n];
  if (cortex_a::is_identification(offset))
    return cortex_a::identification(offset, v8::kPartCti, cortex_a::kCidrCoreSight);
  if (offset >= v8::kCtiOutEn0 && offset < v8::kCtiOutEn0 + 4 * v8::kCtiTriggers)
    return cti.out_enable[(offset - v8::kCtiOutEn0) / 4];
  switch (offset) {
    case v8::kCtiControl:
      return cti.control;
    case v8::kCtiGate:
      return cti.gate;
    case v8::kCtiTrigOutStatus:
      return cores_[n]->debug_request() ? 1u << v8::kTriggerDebugRequest : 0u;
    case v8::kLsr:
      return v8::kLsrImplemented | (cti.locked ? v8::kLsrLocked : 0u);
    default:
      return 0;
  }
}

void Armv8Cluster::write_cti(std::size_t n, std::uint32_t offset, std::uint32_t value) {
  Cti& cti = ctis_[n];
  if (offset == v8::kLar) {
    // Handled before the lock test, since a locked CTI could otherwise not be opened. A value
    // other than the key locks it again.
    cti.locked = value != v8::kLockKey;
    return;
  }
  if (cti.locked) return;
  if (offset >= v8::kCtiOutEn0 && offset < v8::kCtiOutEn0 + 4 * v8::kCtiTriggers) {
    cti.out_enable[(offset - v8::kCtiOutEn0) / 4] = value & v8::kCtiChannelMask;
    return;
  }
  switch (offset) {
    case v8::kCtiControl:
      cti.control = value & v8::kCtiGlben;
      return;
    case v8::kCtiGate:
      cti.gate = value & v8::kCtiChannelMask;
      return;
    case v8::kCtiIntAck:
      if ((value & (1u << v8::kTriggerDebugRequest)) != 0) cores_[n]->set_debug_request(false);
      return;
    case v8::kCtiAppPulse:
      channel_event(n, value & v8::kCtiChannelMask, false);
      return;
    default:
      return;
  }
}

// A channel event fires the trigger outputs mapped to it; through the gate
// it reaches the other CTIs, whose own gates it does not pass again.
void Armv8Cluster::channel_event(std::size_t n, std::uint32_t channels, bool from_gate) {
  const Cti& cti = ctis_[n];
  // A CTI with GLBEN clear neither fires its own outputs nor passes events on, and it ignores
  // those of the others, which arrive through this same test.
  if ((cti.control & v8::kCtiGlben) == 0 || channels == 0) return;
  if (!from_gate) {
    const std::uint32_t passed = channels & cti.gate;
    // Passing true ends the recursion after one hop. With gate 0b0100 on core 0, a pulse of 0b0110
    // is matched against core 0's own outputs in full, while the other CTIs get 0b0100 alone.
    for (std::size_t other = 0; other < ctis_.size(); ++other)
      if (other != n && passed != 0) channel_event(other, passed, true);
  }
  if ((cti.out_enable[v8::kTriggerDebugRequest] & channels) != 0) cores_[n]->set_debug_request(true);
  if ((cti.out_enable[v8::kTriggerRestart] & channels) != 0) cores_[n]->restart_request();
}

void Armv8Cluster::hold_in_reset(bool asserted) {
  for (auto& core : cores_) core->hold_in_reset(asserted);
}

// Speaks for the first core alone; front() is valid because check refuses an empty cluster.
bool Armv8Cluster::core_halted() const { return cores_.front()->state() == RunState::halted; }

bool Armv8Cluster::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  return ram_->load(address, bytes);
}

bool Armv8Cluster::peek(std::uint32_t address, std::span<std::uint8_t> bytes) const {
  return ram_->peek(address, bytes);
}

}  // namespace kvemu::armv8
