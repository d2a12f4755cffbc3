/*
 * Builds a chain from a USB probe device down to an emulated Cortex-M core with firmware in its
 * flash. Debugger traffic passes from the device through the probe model and the shift adapter to
 * the target, whose bus is a log in front of the core. The constructor builds this from the core
 * outwards, and plugging only puts the finished device on a bus. Reading the firmware counter goes
 * straight to the core and leaves no entry in the log.
 */
#include "emulated_m4_probe.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "kvemu/probe/usb_probe.h"
#include "kvfw/firmware.h"

namespace kv::testing {
namespace {

std::vector<std::uint8_t> firmware_image() {
  std::ifstream file(KVFW_M4_BIN, std::ios::binary);
  // A file that cannot be opened yields no bytes, so a missing image and an empty one end in the
  // same exception.
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  if (bytes.empty()) throw std::runtime_error(std::string("no firmware image at ") + KVFW_M4_BIN);
  return bytes;
}

constexpr std::uint32_t kPrivatePeripheralBus = 0xE0000000;
constexpr std::size_t kLongRunRecords = 256;

}  // namespace

// Sits between the MEM-AP and the core and notes the memory accesses.
class MemoryAccessLog final : public kvemu::arm::DebugBus {
 public:
  explicit MemoryAccessLog(std::shared_ptr<kvemu::cortex_m::CortexMCore> core) : core_(std::move(core)) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    // Noted before the core answers, so an access that the core refuses is in the list too.
    note(address, size, false);
    return core_->read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    note(address, size, true);
    return core_->write(address, size, value);
  }
  std::vector<MemoryAccess> accesses;

 private:
  void note(std::uint32_t address, unsigned size, bool write) {
    // Only the start address counts: 0x20000000 is kept, while the debug register at 0xE000EDF0 is
    // left out.
    if (address < kPrivatePeripheralBus) accesses.push_back({address, size, write});
  }
  std::shared_ptr<kvemu::cortex_m::CortexMCore> core_;
};

EmulatedM4Probe::EmulatedM4Probe(kvemu::cortex_m::CoreConfig core)
    : core_(std::make_shared<kvemu::cortex_m::CortexMCore>(core)),
      access_log_(std::make_shared<MemoryAccessLog>(core_)) {
  // The image must be in place before the reset, because a Cortex-M takes its stack pointer and
  // entry point from the vector table.
  if (!core_->load(0, firmware_image())) throw std::runtime_error("the firmware does not fit the flash");
  core_->system_reset();
  kvemu::arm::EmulatedTargetConfig config;
  config.bus = access_log_;
  config.device = core_;
  config.mem_ap = kvemu::cortex_m::mem_ap_config_for(core.type);
  target_ = std::make_unique<kvemu::arm::EmulatedTarget>(config);
  adapter_ = std::make_shared<kvemu::arm::ProbeShiftAdapter>(*target_);
  probe_ = std::make_shared<kvemu::ProbeModel>();
  probe_->set_shift_engine(adapter_);
  device_ = kvemu::make_usb_probe(probe_);
}

// The device is shared with the registry but the target is owned here alone, so the device leaves
// the bus before the members go.
EmulatedM4Probe::~EmulatedM4Probe() { unplug(); }

void EmulatedM4Probe::plug(kvemu::UsbBusRegistry& buses) {
  if (buses_ != nullptr) return;
  // Kept as a plain pointer, so the registry must outlive the plugged state.
  buses_ = &buses;
  device_id_ = buses.plug(1, device_);
}

void EmulatedM4Probe::unplug() {
  if (buses_ == nullptr) return;
  buses_->unplug(device_id_);
  buses_ = nullptr;
}

std::uint32_t EmulatedM4Probe::firmware_counter() const {
  std::vector<std::uint8_t> b(4);
  if (!core_->peek(KVFW_M4_COUNTER, b)) return 0;
  // Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is widened to unsigned first,
  // since 0x80 or more shifted by 24 would not fit a signed int.
  return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
}

const std::vector<MemoryAccess>& EmulatedM4Probe::memory_accesses() const { return access_log_->accesses; }
void EmulatedM4Probe::clear_memory_accesses() { access_log_->accesses.clear(); }

void EmulatedM4Probe::limit_records_for_long_runs() {
  device_->set_record_limit(kLongRunRecords);
  probe_->set_record_limit(kLongRunRecords);
  target_->engine().set_record_limit(kLongRunRecords);
}

}  // namespace kv::testing
