// Runs an algorithm file's target preparation script in file order.
#pragma once

#include <string>

#include "kv/prog/algo/preparation_script.h"

namespace kv::prog::algo {

// False when a wait for a register value timed out (the file then counts as
// invalid); a failed SET_PC_AND_RUN= routine ends the command with code 15.
bool run_preparation_script(const PreparationScript& script, const std::string& file_name);

// The 9-bit clock trim of 09BIT_TRIM=; by default it cannot be measured.
class TrimMeasurement {
 public:
  virtual ~TrimMeasurement() = default;
  // The 9-bit trim value, or nullopt when it could not be measured.
  virtual std::optional<std::uint16_t> measure(const TrimRequest& request) = 0;
};
TrimMeasurement* set_trim_measurement(TrimMeasurement* measurement);

}  // namespace kv::prog::algo
