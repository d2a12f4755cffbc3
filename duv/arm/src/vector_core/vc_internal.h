// What the vector core family's units share: its state, the three scan
// steps everything is built from, the register cache and the trace texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kv/arm/arm_core_model.h"

namespace kv::arm::vc_detail {

// Debug instruction codes.
inline constexpr std::uint32_t kIrData = 0;
inline constexpr std::uint32_t kIrAddress = 1;
inline constexpr std::uint32_t kIrCommand = 2;
inline constexpr std::uint32_t kIrStatus = 3;
inline constexpr std::uint32_t kIrHalt = 17;
inline constexpr std::uint32_t kIrRun = 18;
inline constexpr std::uint32_t kIrStep = 20;
inline constexpr std::uint32_t kIrExecute = 21;
inline constexpr std::uint32_t kIrMemoryRead = 66;
inline constexpr std::uint32_t kIrMemoryWrite = 67;

inline constexpr std::uint32_t kComparators = 4;

struct Watchpoint {
  std::uint32_t address = 0;
  std::uint32_t access_kind = 0;
};

// What the debugger has set, per core: the core clears both of a number at once.
struct Comparators {
  std::array<std::optional<std::uint32_t>, kComparators> breakpoints{};
  std::array<std::optional<Watchpoint>, kComparators> watchpoints{};
};

struct VectorCoreState {
  // Registers 40 and 41 of vector cores 0 and 1, read at every halt request and step.
  std::array<std::uint32_t, 2> word40{};
  std::array<std::uint32_t, 2> word41{};
  std::array<Comparators, kMaxCores + 1> comparators{};
};

VectorCoreState& vc_state();

// IR := code for the current core.
void ir(std::uint32_t code);
// IR := 2, DR := command, IR := 21.
void command(std::uint64_t value);
std::uint32_t read_data_register();
// The command that copies scalar n into the data register.
void move_scalar_to_data(std::uint32_t n);
std::uint32_t read_scalar(std::uint32_t n);
void write_scalar(std::uint32_t n, std::uint32_t value);
// Watches a stretch of scans: failed() when a transfer failed or the probe
// link broke during it (then nothing read in it is the target's). An error
// flag raised before the stretch is kept.
class TransferWatch {
 public:
  TransferWatch();
  ~TransferWatch();
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;
  bool failed() const;

 private:
  bool earlier_error_;
};

// Cache entries of the current core: scalar area by number (0..33), vector
// area by register number (1000..3017).
cached_register& scalar_entry(std::uint32_t n);
cached_register& vector_entry(std::uint32_t n);
void store_clean(cached_register& entry, std::uint32_t value);
void store_dirty(cached_register& entry, std::uint32_t value);

// The four words behind registers 40 and 41.
void read_kept_words();

// Vector elements by vector and CU of the device (the physical CU adds corvu_cu_lo).
std::uint64_t element_read_command(std::uint32_t vector, std::uint32_t cu);
std::uint64_t element_write_command(std::uint32_t vector, std::uint32_t cu);
std::uint16_t read_element(std::uint32_t vector, std::uint32_t cu);
void write_element(std::uint32_t vector, std::uint32_t cu, std::uint16_t value);

// Condition registers and stack (scalar register 1 carries the values).
std::uint32_t read_condition(std::uint32_t k);
void write_condition(std::uint32_t k, std::uint32_t value);
std::uint32_t read_stack_pointer();
void set_stack_pointer(std::uint32_t pointer);
std::uint32_t read_stack_entry(std::uint32_t entry);
// Entries 1..7; entry 0 cannot be written.
void write_stack_entry(std::uint32_t entry, std::uint32_t value);

// Logs `text` and shows it as an error line.
void report_error(std::string_view text);
void report_out_of_bounds();

}  // namespace kv::arm::vc_detail
