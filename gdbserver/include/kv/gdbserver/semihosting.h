// Semihosting on the current core: a halt on the Thumb BKPT 0xAB with an
// operation number in R0 and its parameter block at R1 is served here (the
// console through the telnet console or GDB's File-I/O, host files inside
// one folder), its result goes to R0, the PC moves past the BKPT and the
// target runs on, so GDB never sees the halt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/gdbserver/connection_flags.h"

namespace kv::gdbserver {

// The PC holds 0xBEAB.
bool semihosting_is_reason_for_halt();
// Offered by the stop detection for a halted core with semihosting on and no
// File-I/O request outstanding: true when the halt is to be reported to GDB
// (no request, an interrupt pending, the program's SYS_EXIT). A request
// handed to GDB carries the acknowledgement the resume left for later.
bool process_semihosting_operation(const ConnectionFlags& flags);
// The monitor command "semihosting": mode bit 1 the telnet console on
// `port` (0: the default), bit 2 the console through GDB.
void set_semihosting(std::int32_t mode, std::uint32_t port);
// GDB's F packet, the answer to a File-I/O request; never replies.
std::string resume_from_semihost_call(ConnectionFlags& flags, std::string_view payload);

// At program start and end: the monitor command, the file table, the console.
void setup_semihosting_console();
void free_semihosting_console();

}  // namespace kv::gdbserver
