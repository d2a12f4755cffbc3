// What the ARMv8 tests share: the emulated two-core cluster (core 0 in
// AArch64, core 1 in AArch32 state) behind the APB-AP of a fresh emulated
// target, reached over SWD or JTAG through the shift queue, with the ARMv8
// routines behind the dispatch. The back end's cores 1 and 2 are the
// cluster's cores 0 and 1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "arm_fixture.h"
#include "kvemu/armv8/armv8_cluster.h"

namespace kv::testing {

// The cluster's debug bus, with the writes that reach it and a few faults a core cannot make.
class RecordingBus : public kvemu::arm::DebugBus {
 public:
  explicit RecordingBus(std::shared_ptr<kvemu::armv8::Armv8Cluster> cluster) : cluster_(std::move(cluster)) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override;
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;  // address, value
  std::map<std::uint32_t, std::uint32_t> forced_reads;          // address: what it reads
  std::set<std::uint32_t> dropped_writes;                       // addresses whose writes are lost

 private:
  std::shared_ptr<kvemu::armv8::Armv8Cluster> cluster_;
};

class Armv8Test : public ArmTest {
 protected:
  // The cores move only when a test lets them.
  static kvemu::armv8::ClusterConfig frozen() {
    kvemu::armv8::ClusterConfig config;
    config.instructions_per_access = 0;
    return config;
  }

  // A powered link to a fresh cluster, its ROM table walked; `core` (1 or 2) is current.
  void plug(kvemu::armv8::ClusterConfig config = frozen(), bool swd = true, std::uint32_t core = 1);
  // The same with the ROM table not walked yet (due at the next debug enable), core 1 current.
  void connect(kvemu::armv8::ClusterConfig config = frozen(), bool swd = true);
  // Plugged, debug enabled and halted by request (the register cache filled, the core at EL3).
  void halted(kvemu::armv8::ClusterConfig config = frozen(), bool swd = true, std::uint32_t core = 1);

  // The emulated core behind the back end's current core.
  kvemu::armv8::Armv8Core& core();
  // Its debug registers as a debugger beside the back end sees them, once
  // the back end's queued writes have gone out.
  std::uint32_t debug_register(std::uint32_t offset);
  void load(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> peek(std::uint32_t address, std::size_t count) const;
  std::size_t exchanges() const { return sink_ ? sink_->exchanges.size() : 0; }

  // The writes to the current core's debug block (offset) or CTI (0x10000 + offset) since the last call.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> component_writes();

  std::shared_ptr<kvemu::armv8::Armv8Cluster> cluster;
  std::shared_ptr<RecordingBus> bus;
  std::unique_ptr<kvemu::arm::EmulatedTarget> target;

 private:
  std::unique_ptr<ScopedCablePort> port_;
  std::unique_ptr<EmulatorSink> sink_;
  std::unique_ptr<kv::arm::ScopedShiftPacketSink> use_;
};

}  // namespace kv::testing
