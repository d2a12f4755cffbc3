// What the algorithm loader, the module enable and the page buffer need of
// the target: core 1's registers, memory and run control. The library's own
// set goes through the programming back end (prog/arm); tests install theirs
// only for faults the emulator cannot produce.
#pragma once

#include <cstdint>

#include "kv/prog/seam.h"

namespace kv::prog::algo {

class AlgorithmTarget {
 public:
  virtual ~AlgorithmTarget() = default;
  // The cable's port registers at their idle levels.
  virtual void set_cable_idle() = 0;
  virtual bool enter_background_mode() = 0;
  virtual std::uint32_t read_register(std::uint32_t number) = 0;
  virtual void write_register(std::uint32_t number, std::uint32_t value) = 0;
  // `width` is 1, 2 or 4 bytes. A failed access sets memory_error() until it is cleared.
  virtual std::uint32_t read_memory(std::uint32_t address, std::uint8_t width) = 0;
  virtual void write_memory(std::uint32_t address, std::uint8_t width, std::uint32_t value) = 0;
  // One flag per byte, set where the byte could not be read.
  virtual bool read_block(std::uint32_t address, std::uint32_t count, std::uint8_t access_size,
                          std::uint8_t* bytes, std::uint8_t* error_flags) = 0;
  virtual void write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) = 0;
  virtual bool memory_error() = 0;
  virtual void clear_memory_error() = 0;
  // Program counter := `address`, then the core runs.
  virtual void run_from(std::uint32_t address) = 0;
  // Waits until the core halts, the user aborts or the time runs out; true when it halted.
  virtual bool wait_for_halt(std::uint32_t timeout_ms) = 0;
  // Halts a running core where it is; true when it ran and has halted.
  virtual bool pause() = 0;
  // Lets a paused core run on from where it halted.
  virtual void resume() = 0;
};

AlgorithmTarget& own_algorithm_target();
AlgorithmTarget& algorithm_target();
AlgorithmTarget* set_algorithm_target(AlgorithmTarget* target);
using ScopedAlgorithmTarget = ScopedSeam<AlgorithmTarget, set_algorithm_target>;

inline constexpr std::uint32_t kProgramCounter = 15;
inline constexpr std::uint32_t kStackPointer = 13;

}  // namespace kv::prog::algo
