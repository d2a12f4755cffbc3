// The second half of CM: the running algorithm's header or the classic
// routine table into the module_record, the algorithm started or its
// initialisation routine run, the commands the module offers, and the base
// address. Also how a classic routine in another code section gets into RAM.
#pragma once

#include <array>
#include <cstdint>

#include "kv/prog/seam.h"

namespace kv::prog::algo {

void enable_module();
// A classic algorithm's initialisation routine, once per CM.
void run_pending_initialisation_routine();

// The address to start a classic routine at; loads its code section first
// when it lies in another one, keeping the state of an interrupted load.
std::uint32_t load_routine_section(std::uint32_t routine_address);

// The mailbox protocol with a running algorithm, as the enable uses it.
struct AlgorithmResponse {
  std::uint8_t status = 0;
  std::uint32_t buffer_address = 0;
  std::int32_t result1 = 0;
  std::int32_t result2 = 0;
  std::int32_t result3 = 0;
};
// cancelled: the user aborted and the command did not finish in the grace time.
enum class CommandOutcome { completed, failed, timed_out, cancelled };
using CommandParameters = std::array<std::int32_t, 7>;

class RunningAlgorithmCommands {
 public:
  virtual ~RunningAlgorithmCommands() = default;
  virtual CommandOutcome run(std::int32_t command, const CommandParameters& parameters,
                             std::uint32_t timeout_us, AlgorithmResponse& response) = 0;
  virtual void run_failure_command() = 0;
  // The algorithm's command list into capability and command flags; sets module_selected.
  virtual void process_command_list() = 0;
  virtual bool listed(std::int32_t command) = 0;
  // The flash-structure queries 31-33; false when one failed.
  virtual bool query_structure(std::int32_t command) = 0;
};
RunningAlgorithmCommands& running_algorithm_commands();
RunningAlgorithmCommands* set_running_algorithm_commands(RunningAlgorithmCommands* commands);
using ScopedRunningAlgorithmCommands = ScopedSeam<RunningAlgorithmCommands, set_running_algorithm_commands>;

// The buffer sizes a classic algorithm's buffer is tried at, largest first.
inline constexpr std::array<std::uint32_t, 3> kExpandedBufferSizes = {0x6000, 0x1C00, 0xC00};

}  // namespace kv::prog::algo
