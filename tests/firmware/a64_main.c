// The AArch64 program for the emulated ARMv8 cluster: a loop that counts in
// a 32-bit and a 64-bit global and reaches an HLT when the debugger sets a flag.
#include <stdint.h>

volatile uint32_t kvfw_counter;
volatile uint64_t kvfw_wide;
volatile uint32_t kvfw_break_flag;
uint32_t kvfw_initialised = 0x5EED6464u;

__attribute__((noinline)) uint64_t kvfw_add(uint64_t a, uint64_t b) { return a + b; }

__attribute__((noinline)) void kvfw_breakpoint(void) { __asm volatile("hlt #0x2a"); }

int main(void) {
  for (;;) {
    kvfw_counter = (uint32_t)kvfw_add(kvfw_counter, 1);
    kvfw_wide = kvfw_add(kvfw_wide, 0x100000001ull);
    if (kvfw_break_flag != 0) {
      kvfw_break_flag = 0;
      kvfw_breakpoint();
    }
  }
}
