// Target operations only this library has: the mass erase of a secured
// Cortex-M device, the cycle counts behind the clock measurement, the reset
// pulse before the target runs on its own, and the chip protection of
// devices with a boot-ROM system-call interface.
#pragma once

#include <cstdint>

namespace kv::prog {

// What the algorithm loader tells the back end: a running algorithm owns the
// core (system calls then leave it running), and the module's RAM buffer.
struct ProgrammingTargetContext {
  bool running_algorithm_loaded = false;
  std::uint32_t buffer_address = 0;
};
ProgrammingTargetContext& programming_target_context();

// Cortex-M cores: the device's unsecure method; other cores: false.
bool mass_erase_unsecure();

// The probe reads the word at `address` twice, `count` of its time units
// (milliseconds) apart. Cortex-M cores only; otherwise the outputs keep their values.
void CM_probe_timed_read_pair(std::uint32_t address, std::uint8_t count, std::uint32_t& first,
                              std::uint32_t& second);
void probe_measure_cycles(std::uint32_t address, std::uint8_t count, std::uint32_t& first,
                          std::int32_t& second);

// The counter's advance over two queued transactions: the third read minus
// the first, as unsigned values subtracted in 64 bits, so a counter that
// wrapped between them gives a negative difference. False on a core other
// than Cortex-M and when a transfer failed (the difference is then 0).
bool CM_count_cycles_between_reads(std::int32_t address, std::int64_t& difference);
bool measure_cycle_counter(std::int32_t address, std::int64_t& difference);

// Pulses the probe's power and reset lines, then waits RESET_DELAY ms; with
// `skip` only the shift queue is sent.
void power_cycle_target(bool skip);

// The boot ROM's system call: false when it did not finish within 1 s.
bool cypress4_srom_call(std::uint32_t argument, std::uint32_t request);
bool cypress4_load_zero_row_latch();
// Levels 1, 2 and 4 make the call (2 and 4 after zeroing the row latch);
// any other level does nothing and gives true.
bool cypress4_write_protection(std::int16_t level);
// The CP command: only on devices of that unsecure kind; a level other than
// 2 or 4 ends the command with 31, a call that does not finish with 72.
void set_chip_protect_level(std::int32_t level);

}  // namespace kv::prog
