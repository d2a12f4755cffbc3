// How a programming command line ends early: internal_prog_halt records the
// code and raises CommandException, whose message says why ("Exiting
// Application..." for a failure, "Command Done." after QU, "Halting
// Script...." otherwise); key_pressed is the abort poll of handlers' loops.
#pragma once

#include <cstdint>

namespace kv::prog {

inline constexpr std::int32_t kAbortedByUserCode = 1;

// A user's abort (code 1) is kept whatever code follows it.
[[noreturn]] void internal_prog_halt(std::int32_t code);
// Polls the status window (at most once a second); ends the line through the
// terminate path while an error code is set; otherwise the first abort request.
bool key_pressed();

}  // namespace kv::prog
