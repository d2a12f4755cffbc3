/*
 * Runs the work a loaded algorithm wants done around memory reads. A running algorithm gets a
 * command through its mailbox before the read, while a classic one has its entry routines run on
 * the target until they halt. The options of the loaded algorithm are looked up on each call, so
 * the single shared object follows whichever algorithm is loaded.
 */
#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"

namespace kv::prog::algo {
namespace {

inline constexpr std::uint32_t kAddressRegister = 1;

// A classic hook routine runs until its breakpoint; entry 0 means none.
void run_classic_hook(std::uint32_t entry) {
  if (entry == 0) return;
  AlgorithmTarget& target = algorithm_target();
  target.run_from(entry);
  target.wait_for_halt(routine_timeout_ms());
}

class AlgorithmReadSteps final : public ModuleReadSteps {
 public:
  void before_read(std::uint32_t address, std::uint32_t) override {
    const LoadedAlgorithm& a = loaded_algorithm();
    if (a.options.running_algorithm) {
      before_read_running(address);
      return;
    }
    const std::uint32_t entry = a.module.entry(kBeforeReadEntry);
    if (entry == 0) return;
    // The routine takes the address from this register, so it has to be set before the run starts.
    algorithm_target().write_register(kAddressRegister, address);
    run_classic_hook(entry);
  }
  void after_read() override {
    const LoadedAlgorithm& a = loaded_algorithm();
    // A running algorithm has no step after a read, which is why acts_on_reads() asks only about
    // the command before it.
    if (a.options.running_algorithm) return;
    const std::uint32_t entry = a.module.entry(kAfterReadEntry);
    if (entry != 0) run_classic_hook(load_routine_section(entry));
  }
  bool acts_on_reads() const override {
    const LoadedAlgorithm& a = loaded_algorithm();
    if (a.options.running_algorithm) return command_listed(kBeforeReadCommand);
    return a.module.entry(kBeforeReadEntry) != 0 || a.module.entry(kAfterReadEntry) != 0;
  }

 private:
  static void before_read_running(std::uint32_t address) {
    if (!command_listed(kBeforeReadCommand)) return;
    CommandParameters p{};
    p[0] = static_cast<std::int32_t>(address);
    AlgorithmResponse response;
    const CommandOutcome outcome = algorithm_runner().run(
        kBeforeReadCommand, p, loaded_algorithm().options.running_timeout_us, response);
    // A cancelled or completed command needs no further action; only a timeout or a failure status
    // does.
    if (outcome == CommandOutcome::timed_out)
      running_command_timed_out("Error! Last command failed.", "Before Read");
    if (outcome == CommandOutcome::failed) run_failure_command();
  }
};

}  // namespace

ModuleReadSteps& algorithm_read_steps() {
  static AlgorithmReadSteps own;
  return own;
}

}  // namespace kv::prog::algo
