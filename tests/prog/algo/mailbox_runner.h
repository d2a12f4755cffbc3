// The mailbox protocol with a running algorithm, as far as the module enable
// needs it, in place of the algorithm runner that this build lacks: the
// parameters and the command word into buffer A's mailbox, then the status
// polled until the algorithm answers. The structure queries keep what the
// algorithm returns.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "kv/prog/algo/algorithm_target.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/time_base.h"

namespace prog_algo_test {

// Besides talking to the target it records what was asked of it, in public members a test can
// read. `listed` depends on an earlier `process_command_list`; until then it answers false for
// every command.
class MailboxRunner final : public kv::prog::algo::RunningAlgorithmCommands {
 public:
  kv::prog::algo::CommandOutcome run(std::int32_t command, const kv::prog::algo::CommandParameters& p,
                                     std::uint32_t timeout_us,
                                     kv::prog::algo::AlgorithmResponse& response) override {
    using kv::prog::algo::CommandOutcome;
    kv::prog::algo::AlgorithmTarget& target = kv::prog::algo::algorithm_target();
    const auto& module = kv::prog::algo::loaded_algorithm().module;
    // The mailbox starts right behind the data buffer.
    const std::uint32_t mailbox = module.buffer_address + module.buffer_size;
    std::array<std::uint32_t, 16> words{};
    // The first four parameters fill words 0 to 3 and the rest start at word 5. Word 4 is left at
    // 0 because it belongs to the command and status.
    std::copy(p.begin(), p.begin() + 4, words.begin());
    std::copy(p.begin() + 4, p.end(), words.begin() + 5);
    std::vector<std::uint8_t> block(64);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Least significant byte first, the order in which the target reads a word.
      for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    }
    target.write_block(mailbox, 64, block.data());
    // The command must go in after the parameters: the algorithm starts as soon as it sees a
    // non-zero top byte in word 4 and would otherwise work on old ones. Command 9 is written as
    // 0x09000000.
    target.write_memory(mailbox + 16, 4, static_cast<std::uint32_t>(command) << 24);
    sent.push_back(command);
    std::uint8_t status = 0;
    // Until the algorithm answers, the top byte still holds the command, so any value but 0 and FF
    // means it is busy.
    const bool answered = kv::poll_until(timeout_us, [&] {
      status = static_cast<std::uint8_t>(target.read_memory(mailbox + 16, 4) >> 24);
      return status == 0 || status == 0xFF;
    });
    // The response is left as the caller passed it in, though the command is already in `sent`.
    if (!answered) return CommandOutcome::timed_out;
    response.status = status;
    response.buffer_address = module.buffer_address;
    // The results are words 5 to 7, at byte offsets 20, 24 and 28, and they are read after a
    // failure too.
    response.result1 = static_cast<std::int32_t>(target.read_memory(mailbox + 20, 4));
    response.result2 = static_cast<std::int32_t>(target.read_memory(mailbox + 24, 4));
    response.result3 = static_cast<std::int32_t>(target.read_memory(mailbox + 28, 4));
    return status == 0 ? CommandOutcome::completed : CommandOutcome::failed;
  }
  void run_failure_command() override {
    kv::prog::algo::AlgorithmResponse ignored;
    // Sends command 3 with all parameters zero and drops its outcome, even a time-out.
    run(3, {}, kv::prog::algo::loaded_algorithm().options.running_timeout_us, ignored);
  }
  // Needs the list's address and count already in the module. The list is one byte per command and
  // replaces the one read before.
  void process_command_list() override {
    auto& module = kv::prog::algo::loaded_algorithm().module;
    listed_commands.clear();
    for (std::uint32_t i = 0; i < module.command_list_count; ++i) {
      listed_commands.push_back(static_cast<std::uint8_t>(
          kv::prog::algo::algorithm_target().read_memory(module.command_list_address + i, 1)));
    }
    module.module_selected = true;
  }
  bool listed(std::int32_t command) override {
    return std::find(listed_commands.begin(), listed_commands.end(), command) != listed_commands.end();
  }
  // Keeps the structure the algorithm returns, as words.
  bool query_structure(std::int32_t command) override {
    // Noted before the command runs, so failed queries are recorded as well.
    queried.push_back(command);
    kv::prog::algo::AlgorithmResponse response;
    const auto timeout = kv::prog::algo::loaded_algorithm().options.running_timeout_us;
    // A failed query keeps whatever an earlier one stored for this command.
    if (run(command, {}, timeout, response) != kv::prog::algo::CommandOutcome::completed) return false;
    std::vector<std::uint32_t>& words = structures[command];
    words.clear();
    // Result 1 is the length in bytes and result 2 the address. A length of 10 reads three words,
    // and 0 leaves an empty entry in the map.
    for (std::int32_t offset = 0; offset < response.result1; offset += 4) {
      words.push_back(kv::prog::algo::algorithm_target().read_memory(
          static_cast<std::uint32_t>(response.result2 + offset), 4));
    }
    return true;
  }

  // Holds every command written to the mailbox, including those of the structure queries and the
  // failure command.
  std::vector<std::int32_t> sent;
  std::vector<std::int32_t> listed_commands;
  std::vector<std::int32_t> queried;
  std::map<std::int32_t, std::vector<std::uint32_t>> structures;
};

}  // namespace prog_algo_test
