// The reset entry of the AArch64 image at 0: the stack at the top of its
// RAM, .bss cleared, then main.
    .section .vectors, "ax"
    .global kvfw_reset_entry
    .type kvfw_reset_entry, %function
kvfw_reset_entry:
    ldr x0, =kvfw_stack_top
    mov sp, x0
    ldr x0, =kvfw_bss_start
    ldr x1, =kvfw_bss_end
1:  cmp x0, x1
    b.hs 2f
    str wzr, [x0], #4
    b 1b
2:  bl main
3:  b 3b
    .size kvfw_reset_entry, . - kvfw_reset_entry
