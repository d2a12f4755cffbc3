// The library's own target access: the programming back end on core 1, and
// the ARM dispatch for what the back end leaves to it (single bytes and
// block reads at a chosen width with their per-byte error flags).
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/arm/algorithm_target.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/command_halt.h"
#include "kv/transport/paradrv.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::uint8_t kIdleDataLevel = 0xFC;
inline constexpr std::uint8_t kIdleControlLevel = 0x04;

// Over a cable there is no handshake to lose.
void check_probe_handshake() {
  if (probe::probe_transport_kind() != kv::transport::TransportKind::cable) probe::HS_GOOD();
}

class ArmAlgorithmTarget final : public AlgorithmTarget {
 public:
  void set_cable_idle() override {
    const std::uint32_t base = kv::transport::open_port_state().port_base_address;
    kv::arm::write_port_register(base, kIdleDataLevel);
    kv::arm::write_port_register(base + 1, kIdleControlLevel);
  }
  bool enter_background_mode() override { return force_background_mode_on_core(); }
  std::uint32_t read_register(std::uint32_t number) override {
    std::uint32_t value = 0;
    note(target::read_register(number, value));
    return value;
  }
  void write_register(std::uint32_t number, std::uint32_t value) override {
    note(target::write_register(number, value));
  }
  std::uint32_t read_memory(std::uint32_t address, std::uint8_t width) override {
    std::uint32_t value = 0;
    if (width == 4) {
      note(target::read_long(address, value));
      return value;
    }
    kv::arm::set_memory_error_flag(false);
    value = width == 1 ? kv::arm::arm_read_data_byte(address) : kv::arm::arm_read_data_word(address);
    note(!kv::arm::memory_error_flag());
    return value;
  }
  void write_memory(std::uint32_t address, std::uint8_t width, std::uint32_t value) override {
    switch (width) {
      case 1: {
        const std::uint8_t byte = static_cast<std::uint8_t>(value);
        note(target::write_block(address, std::span<const std::uint8_t>(&byte, 1)));
        break;
      }
      case 2:
        note(target::write_halfword(address, static_cast<std::uint16_t>(value)));
        break;
      default:
        note(target::write_long(address, value));
        break;
    }
  }
  bool read_block(std::uint32_t address, std::uint32_t count, std::uint8_t access_size, std::uint8_t* bytes,
                  std::uint8_t* error_flags) override {
    const bool read = kv::arm::arm_get_data_block(address, count, access_size, bytes, error_flags);
    note(read);
    return read;
  }
  void write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    note(target::write_block(address, std::span<const std::uint8_t>(bytes, count)));
  }
  bool memory_error() override { return failed_; }
  void clear_memory_error() override { failed_ = false; }
  void run_from(std::uint32_t address) override { note(target::start_at(address)); }
  bool wait_for_halt(std::uint32_t timeout_ms) override {
    const bool halted = target::wait_for_halt(timeout_ms, &key_pressed) == target::RunEnd::halted;
    if (!halted) check_probe_handshake();
    return halted;
  }
  bool pause() override { return !target::is_halted() && target::halt(); }
  void resume() override { target::resume(); }

 private:
  // A failed access over a lost probe ends the step with the handshake's
  // code: the algorithm's replies would otherwise read as zeros, and zeros
  // as success.
  void note(bool ok) {
    if (!ok) check_probe_handshake();
    failed_ = failed_ || !ok;
  }

  bool failed_ = false;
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
