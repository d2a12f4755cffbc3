// The library's own target access: the current core through the ARM dispatch.
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/transport/paradrv.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::uint8_t kIdleDataLevel = 0xFC;
inline constexpr std::uint8_t kIdleControlLevel = 0x04;

class ArmAlgorithmTarget final : public AlgorithmTarget {
 public:
  void set_cable_idle() override {
    const std::uint32_t base = kv::transport::open_port_state().port_base_address;
    kv::arm::write_port_register(base, kIdleDataLevel);
    kv::arm::write_port_register(base + 1, kIdleControlLevel);
  }
  bool enter_background_mode() override { return kv::arm::force_background_mode(); }
  std::uint32_t read_register(std::uint32_t number) override {
    return static_cast<std::uint32_t>(kv::arm::arm_read_core_register(number));
  }
  void write_register(std::uint32_t number, std::uint32_t value) override {
    kv::arm::arm_write_core_register(number, value);
  }
  std::uint32_t read_memory(std::uint32_t address, std::uint8_t width) override {
    switch (width) {
      case 1:
        return kv::arm::arm_read_data_byte(address);
      case 2:
        return kv::arm::arm_read_data_word(address);
      default:
        return kv::arm::arm_read_data_long(address);
    }
  }
  void write_memory(std::uint32_t address, std::uint8_t width, std::uint32_t value) override {
    switch (width) {
      case 1:
        kv::arm::arm_write_data_byte(address, static_cast<std::uint8_t>(value));
        break;
      case 2:
        kv::arm::arm_write_data_word(address, static_cast<std::uint16_t>(value));
        break;
      default:
        kv::arm::arm_write_data_long(address, value);
        break;
    }
  }
  bool read_block(std::uint32_t address, std::uint32_t count, std::uint8_t access_size, std::uint8_t* bytes,
                  std::uint8_t* error_flags) override {
    return kv::arm::arm_get_data_block(address, count, access_size, bytes, error_flags);
  }
  void write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    kv::arm::arm_put_data_byte_block(address, count, bytes);
  }
  bool memory_error() override { return kv::arm::memory_error_flag(); }
  void clear_memory_error() override { kv::arm::set_memory_error_flag(false); }
  void run_from(std::uint32_t address) override {
    kv::arm::arm_write_core_register(kProgramCounter, address);
    kv::arm::arm_resume();
  }
  bool wait_for_halt() override {
    kv::arm::WAIT_FOR_FREEZE_OR_KEY();
    return kv::arm::arm_is_target_frozen();
  }
};

// Not unit state: a test's installation ends with its ScopedAlgorithmTarget.
SeamSlot<AlgorithmTarget> slot;

}  // namespace

AlgorithmTarget& own_algorithm_target() {
  static ArmAlgorithmTarget own;
  return own;
}

AlgorithmTarget& algorithm_target() { return slot.in_use(own_algorithm_target()); }

AlgorithmTarget* set_algorithm_target(AlgorithmTarget* target) { return slot.install(target); }

}  // namespace kv::prog::algo
