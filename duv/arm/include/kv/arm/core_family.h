// A core family: the routines the per-core dispatch (kv/arm/arm_dispatch.h)
// hands the operations of a core to, chosen by the core's type. Every method
// has the dispatch's default (0, FALSE, nothing done), so a family overrides
// what it has and a new family (Cortex-A, ARMv8, the vector core) is one
// class. The Cortex-M family is cortex_m_family() (kv/arm/cortex_m.h); the
// debug library's assembly registers it.
//
//   class VectorCoreFamily final : public CoreFamily {
//     bool test_for_freeze() override { ... }
//     ...
//   };
//   set_core_family(CoreFamilyKind::vector_core, &vector_core_family);
//   ScopedCoreFamily use(CoreFamilyKind::cortex_m, fake);  // tests
#pragma once

#include <cstdint>

#include "kv/arm/arm_core_model.h"

namespace kv::arm {

enum class CoreFamilyKind : std::uint8_t { cortex_m, cortex_a, armv8, vector_core, none };
CoreFamilyKind family_of_core_type(arm_core_type type);

class CoreFamily {
 public:
  virtual ~CoreFamily() = default;

  // Run control.
  virtual bool test_for_freeze() { return false; }
  virtual bool go_to_background() { return false; }
  virtual bool check_halted_after_vector_catch() { return false; }
  virtual void resume() {}
  virtual void single_step() {}
  virtual bool wait_for_freeze() { return false; }
  virtual bool enable_debug_module() { return false; }
  virtual bool force_background_mode() { return false; }
  virtual void close_core() {}
  virtual bool is_arm_instruction_state() { return false; }
  virtual void enable_reset_vector_catch() {}
  virtual void disable_reset_vector_catch() {}
  // After a failed access: the family's check of the debug port's sticky errors.
  virtual void check_sticky_errors() {}

  // The PC (read_pc stores it in current_pc too; write_pc writes current_pc) and core registers.
  virtual std::uint32_t read_pc() { return 0; }
  virtual void write_pc() {}
  virtual std::uint64_t read_core_register(std::uint32_t) { return 0; }
  virtual void write_core_register(std::uint32_t, std::uint64_t) {}
  virtual bool read_core_register64(std::uint32_t, std::uint64_t&) { return false; }
  virtual bool write_core_register64(std::uint32_t, std::uint64_t) { return false; }

  // Hardware breakpoints and watchpoints by comparator.
  virtual void set_hardware_breakpoint(std::uint32_t /*address*/, std::uint32_t /*comparator*/) {}
  virtual void remove_hardware_breakpoint(std::uint32_t /*comparator*/) {}
  virtual void set_watchpoint(std::uint32_t /*start*/, std::uint32_t /*end*/, std::uint32_t /*access_kind*/,
                              std::uint32_t /*comparator*/) {}
  virtual bool remove_watchpoint(std::uint32_t /*comparator*/) { return false; }

  // Memory; the dispatch has checked the invalid ranges before.
  virtual std::uint32_t read_data_long(std::uint32_t) { return 0; }
  virtual std::uint16_t read_data_word(std::uint32_t) { return 0; }
  virtual std::uint8_t read_data_byte(std::uint32_t) { return 0; }
  virtual std::uint64_t read_data_doublelong(std::uint32_t) { return 0; }
  virtual void write_data_long(std::uint32_t, std::uint32_t) {}
  virtual void write_data_word(std::uint32_t, std::uint16_t) {}
  virtual void write_data_byte(std::uint32_t, std::uint8_t) {}
  virtual void write_data_doublelong(std::uint32_t, std::uint64_t) {}
  // Leaves the halfword in dap_read_value.
  virtual void read_prog_word(std::uint32_t) {}
  virtual void write_prog_word(std::uint32_t, std::uint16_t) {}
  virtual std::uint32_t read_prog_long(std::uint32_t) { return 0; }
  virtual void put_data_byte_block(std::uint32_t /*address*/, std::uint32_t /*count*/,
                                   const std::uint8_t* /*bytes*/) {}
  // `error_flags` may be null; otherwise it has room for `count` flags.
  virtual bool get_data_block(std::uint32_t /*address*/, std::uint32_t /*count*/,
                              std::uint32_t /*access_size*/, std::uint8_t* /*bytes*/,
                              std::uint8_t* /*error_flags*/) {
    return false;
  }
};

// The family that serves the cores of `kind` from now on (nullptr: none, so
// every operation gives its default); returns the previous one. Registering
// a family also makes arm_read_pc the core model's way to read a PC.
CoreFamily* set_core_family(CoreFamilyKind kind, CoreFamily* family);
// The family of the current core's type; for core_unknown and a kind without
// a family, one that gives every default.
CoreFamily& current_core_family();

class ScopedCoreFamily {
 public:
  ScopedCoreFamily(CoreFamilyKind kind, CoreFamily& family)
      : kind_(kind), previous_(set_core_family(kind, &family)) {}
  ~ScopedCoreFamily() { set_core_family(kind_, previous_); }
  ScopedCoreFamily(const ScopedCoreFamily&) = delete;
  ScopedCoreFamily& operator=(const ScopedCoreFamily&) = delete;

 private:
  CoreFamilyKind kind_;
  CoreFamily* previous_;
};

}  // namespace kv::arm
