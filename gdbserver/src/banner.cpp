/*
 * Writes the fixed start-up text to standard output and flushes it, so it appears even when stdout
 * is buffered.
 */
#include "kv/gdbserver/banner.h"

#include <cstdio>

namespace kv::gdbserver {

void print_banner() {
  std::fputs(
      "\n"
      "Kelvane GDB Server for Arm(R) devices, Version 6.83.00.00\n"
      "\n"
      "Remote debugging and flash programming of Arm Cortex-M targets over TCP\n"
      "\n"
      "\n",
      stdout);
  std::fflush(stdout);
}

}  // namespace kv::gdbserver
