// Entry of the RAM-linked image, where a debugger points the PC after a
// load: no reset has taken the stack pointer from the vector table, so it
// sets it, then starts as a reset does.
__attribute__((naked, noreturn, used)) void kvfw_entry(void) {
  __asm volatile(
      "ldr r0, =kvfw_stack_top\n\t"
      "mov sp, r0\n\t"
      "b kvfw_reset_handler\n\t"
      ".ltorg");
}
