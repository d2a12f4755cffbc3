// An ARMv8-A cluster behind one APB-AP: the cores (kvemu/armv8/armv8_core.h)
// sharing their memory, each with its debug block and its CTI on the debug
// bus, and the ROM table that lists each core's debug block, then its CTI.
// Put it behind a MEM-AP (EmulatedTargetConfig::bus with apb_ap_config) and
// the reset line (EmulatedTargetConfig::device).
//
// Each CTI has CTICONTROL.GLBEN, the application pulse, the channel-to-
// trigger-output enables CTIOUTEN0..7, CTIINTACK, CTIGATE and its software
// lock. An event on a channel fires every trigger output whose enable names
// it, and passes through the gate to the other CTIs of the cluster. Trigger
// output 0 is the core's debug request, held until CTIINTACK acknowledges
// it; output 1 its restart request.
//
// Execution is deterministic: on every debug-bus access each running core
// executes up to `instructions_per_access` instructions first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kvemu/arm/debug_bus.h"
#include "kvemu/arm/target_device.h"
#include "kvemu/armv8/armv8_core.h"
#include "kvemu/armv8/cluster_config.h"

namespace kvemu::armv8 {

class SharedRam;

class Armv8Cluster : public arm::DebugBus, public arm::TargetDevice {
 public:
  // Throws std::invalid_argument for a configuration it cannot model,
  // std::runtime_error when an engine cannot be set up.
  explicit Armv8Cluster(ClusterConfig config = {});
  ~Armv8Cluster() override;
  Armv8Cluster(const Armv8Cluster&) = delete;
  Armv8Cluster& operator=(const Armv8Cluster&) = delete;

  // 32-bit accesses to the ROM table, the debug blocks and the CTIs; FALSE elsewhere.
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  void mass_erase() override {}
  // Every core at once.
  void hold_in_reset(bool asserted) override;
  // The first core.
  bool core_halted() const override;
  bool core_sleeping() const override { return false; }
  bool core_sleepdeep() const override { return false; }

  // For tests and loaders: memory without running a core; FALSE outside RAM.
  bool load(std::uint32_t address, std::span<const std::uint8_t> bytes);
  bool peek(std::uint32_t address, std::span<std::uint8_t> bytes) const;

  const ClusterConfig& config() const { return config_; }
  std::size_t core_count() const { return cores_.size(); }
  Armv8Core& core(std::size_t n) { return *cores_.at(n); }
  const Armv8Core& core(std::size_t n) const { return *cores_.at(n); }
  // Every running core executes up to n instructions.
  void run_for(std::uint64_t n);

 private:
  struct Cti {
    bool locked = true;
    std::uint32_t control = 0;
    std::array<std::uint32_t, 8> out_enable{};
    std::uint32_t gate = 0xF;
  };

  std::uint32_t read_cti(std::size_t n, std::uint32_t offset) const;
  void write_cti(std::size_t n, std::uint32_t offset, std::uint32_t value);
  void channel_event(std::size_t n, std::uint32_t channels, bool from_gate);
  std::uint32_t read_rom_table(std::uint32_t offset) const;

  ClusterConfig config_;
  std::unique_ptr<SharedRam> ram_;
  std::vector<std::unique_ptr<Armv8Core>> cores_;
  std::vector<Cti> ctis_;
};

}  // namespace kvemu::armv8
