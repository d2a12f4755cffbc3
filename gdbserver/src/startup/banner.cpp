/*
 * Prints a fixed heading, one console line per entry, with the empty strings giving the blank
 * lines around the text.
 */
#include "kv/gdbserver/banner.h"

#include "kv/gdbserver/messages.h"

namespace kv::gdbserver {

void print_banner() {
  for (const char* line : {"", "Kelvane GDB Server for Arm(R) devices, Version 6.83.00.00", "",
                           "Remote debugging and flash programming of Arm Cortex-M targets over TCP", "", ""})
    write_console_line(line);
}

}  // namespace kv::gdbserver
