// Bringing the target from a freshly loaded library to a core halted in
// debug mode, back there after a reset, and recovering when it can no longer
// be reached. The connect sequence runs once from init_interface (through
// run_startup_connection); connect_and_halt at every connect and on the
// RESET and LPTn commands; check_communication after every target command;
// recover_communication when a connect fails and behind the
// show_communication_dialog export.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kv::engine {

// Status line of a failed communication check.
inline constexpr const char* kCommunicationError = "Error communicating to target processor - try a RESET.";
// Status line of a command refused because no core answers.
inline constexpr const char* kNoTargetConnected = "No target is connected: the command was not run.";
// While nobody can be asked (the assistant is off or the host has no Java
// link), recovery gives up after this many attempts or this long.
inline constexpr std::uint32_t kUnattendedRecoveryAttempts = 3;
inline constexpr std::int64_t kUnattendedRecoveryMicroseconds = 10'000'000;

// init_interface's connection step: a fresh enumeration of the ports (an
// exception there is only logged), then the connect sequence.
void run_startup_connection();
// Messages on, engine state reset, connection settings loaded, the selected
// port opened, the probe reset, then the core halted (or, with the FRDBG
// setting "Connect", attached to and left running).
void connect_sequence();
// Breakpoint tables reset and the trace ring set up.
void reset_engine_state();
// Into debug mode, with a second try and recovery when that fails.
void connect_and_halt();
// TRUE when the current core can be reached (a NotConnected core is polled
// once first); otherwise, with `report`, the status line kCommunicationError.
bool check_communication(bool report);
// TRUE when the current core is connected and the probe link holds. A core
// not known to run is asked once first, so that a link lost since the last
// access (a cut cable, an unplugged probe) shows; a running core is left alone.
bool target_answers();
// Asks the user through the connection assistant and reconnects until the
// core answers; when the user gives up (or nobody can be asked any more) the
// connection counts as aborted and the program terminates (CommandException).
void recover_communication();

// The connection commands of the target command interpreter.
void reset_command();
void resetcore_command();
// words[0] is the keyword; words[1], when present, "core" or anything else.
void resettype_command(std::span<const std::string> words);
// LPT1 .. LPT5: n = (command number mod 100) - 20.
void lpt_command(std::uint16_t n);

// Whether the next RESET on a multi-core device resets the current core alone.
bool reset_type_core();

}  // namespace kv::engine
