/*
 * Turns a command result code into fixed text: 0 and 2 both read as success, and codes other than
 * -1 to 2 read as invalid.
 */
#include "kv/prog/library_services.h"

namespace kv::prog {

ShortStr255 command_result_text(std::int32_t code) {
  switch (code) {
    case 0:
    case 2:
      return "command_executed_no_error";
    case 1:
      return "command_executed_with_error";
    case -1:
      return "command_unrecognized";
    default:
      return "INVALID COMMAND RESULT - ACK!";
  }
}

}  // namespace kv::prog
