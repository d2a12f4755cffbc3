/*
 * Runs a shell command and throws when it could not start, was killed by a signal or exited above
 * the limit.
 */
#include "oracle_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

namespace kv::disasm::oracle {

void run_command(const std::string& command, int highest_good_status) {
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > highest_good_status)
    throw std::runtime_error("oracle failed: " + command);
}

}  // namespace kv::disasm::oracle
