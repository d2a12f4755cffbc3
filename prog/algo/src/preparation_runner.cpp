/*
 * Carries out a preparation script step by step on the algorithm target: register and memory
 * writes, delays, waits, routine runs and trim measurement. run_preparation_script picks the
 * action from the step's type. Only a wait that times out makes it return false; a routine
 * reporting an error goes to internal_prog_halt, and a missing trim value just prints a message.
 */
#include "kv/prog/algo/preparation_runner.h"

#include <cmath>
#include <optional>

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/arm/trim_state.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/seam.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::uint32_t kResultRegister = 2;
inline constexpr std::int32_t kRunFailed = 15;

// The empty result makes measure_trim report an error and leave the trim settings as they were.
class UnmeasuredTrim final : public TrimMeasurement {
 public:
  std::optional<std::uint16_t> measure(const TrimRequest&) override {
    debug_log("09BIT_TRIM : no trim measurement in this build");
    return std::nullopt;
  }
};

SeamSlot<TrimMeasurement> trim_slot;

TrimMeasurement& trim_measurement() {
  static UnmeasuredTrim own;
  return trim_slot.in_use(own);
}

// Any letter other than B or W means four bytes.
std::uint8_t width_bytes(char letter) { return letter == 'B' ? 1 : letter == 'W' ? 2 : 4; }

bool wait_for_value(const WaitValueStep& step) {
  AlgorithmTarget& target = algorithm_target();
  const std::uint8_t width = width_bytes(step.width);
  const bool reached = poll_until(static_cast<std::int64_t>(step.timeout_ms) * 1000, [&] {
    // The mask applies to the value read, not to step.value, so step.value must have no bits
    // outside it. With mask 0x0F and value 0x03, a reading of 0xA3 ends the wait.
    return (target.read_memory(step.address, width) & step.mask) == step.value;
  });
  if (!reached) {
    write_status_line("");
    write_status_line("Error waiting for register $" + std::string(hex_long(step.address).view()) +
                      " to change...");
  }
  return reached;
}

void set_pc_and_run(const SetPcAndRunStep& step, const std::string& file_name) {
  AlgorithmTarget& target = algorithm_target();
  target.run_from(step.address);
  target.wait_for_halt(routine_timeout_ms());
  // The routine leaves its status in this register, and zero means success.
  if (target.read_register(kResultRegister) == 0) return;
  write_status_line("");
  write_status_text("Error loading ." + std::string(kAlgorithmFamilyLetters) + "P file : " + file_name +
                    ". Set PC and Run Error.");
  // Cleared before the halt call, so the module is already deselected when the halt runs.
  loaded_algorithm().module.module_selected = false;
  internal_prog_halt(kRunFailed);
}

// The host's trim frequency wins over the file's.
void measure_trim(TrimRequest request) {
  if (vesk_data_struct* host = interface_record()) {
    const long double frequency = long_double_of(host->trim_target_frequency);
    // Zero or a negative host value keeps the file's frequency. `request` is a copy, so the
    // script's own step is unchanged.
    if (frequency > 0) request.target_frequency = static_cast<std::uint32_t>(std::llround(frequency));
  }
  std::optional<std::uint16_t> trim = trim_measurement().measure(request);
  if (!trim) {
    write_status_text("Error measuring trim values.");
    return;
  }
  trim_settings() = TrimSettings{
      true, true, kNineBitTrim, request.trim_store, request.fine_trim_store, request.fine_trim_mask, *trim};
  // The low bit is the fine trim and the bits above it the trim: 0x101 prints as TRIM 0x80 and
  // FTRIM 1.
  write_status_text("(Recommended TRIM=$" +
                    std::string(hex_word(static_cast<std::uint16_t>(*trim >> 1)).view()) +
                    ",FTRIM=" + ((*trim & 1) ? "1" : "0") + ")");
}

}  // namespace

TrimMeasurement* set_trim_measurement(TrimMeasurement* measurement) { return trim_slot.install(measurement); }

bool run_preparation_script(const PreparationScript& script, const std::string& file_name) {
  AlgorithmTarget& target = algorithm_target();
  for (const PreparationStep& step : script) {
    bool ok = true;
    std::visit(
        [&](const auto& s) {
          using Step = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<Step, WaitValueStep>) {
            ok = wait_for_value(s);
          } else if constexpr (std::is_same_v<Step, SetPcAndRunStep>) {
            set_pc_and_run(s, file_name);
          } else if constexpr (std::is_same_v<Step, TrimStep>) {
            measure_trim(s.request);
          } else if constexpr (std::is_same_v<Step, PutRegisterStep>) {
            target.write_register(s.number, s.value);
          } else if constexpr (std::is_same_v<Step, ShowTimeAfterResetStep>) {
            write_status_line(" Time from HReset de-assertion = " +
                              std::string(stopwatch_elapsed_text().view()));
          } else if constexpr (std::is_same_v<Step, DelayStep>) {
            // Without the clamp, -1 would convert to a delay of 4294967295 ms.
            delay_ms(static_cast<std::uint32_t>(s.milliseconds < 0 ? 0 : s.milliseconds));
          } else {
            // Takes every remaining step type, so a new one without address, width and value fails
            // to compile until it gets its own branch.
            target.write_memory(s.address, s.width, s.value);
          }
        },
        step);
    // Steps already carried out are not undone.
    if (!ok) return false;
  }
  return true;
}

}  // namespace kv::prog::algo
