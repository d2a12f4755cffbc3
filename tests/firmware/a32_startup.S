@ Exception vectors at 0 and the reset entry of the A32 image: the stack at
@ the top of RAM, .bss cleared, then main. The other vectors spin in place.
    .syntax unified
    .arm

    .section .vectors, "ax"
    .global kvfw_vectors
kvfw_vectors:
    b kvfw_reset_entry
    .rept 7
    b .
    .endr

    .text
    .global kvfw_reset_entry
    .type kvfw_reset_entry, %function
kvfw_reset_entry:
    ldr sp, =kvfw_stack_top
    ldr r0, =kvfw_bss_start
    ldr r1, =kvfw_bss_end
    mov r2, #0
1:  cmp r0, r1
    strlo r2, [r0], #4
    blo 1b
    bl main
2:  b 2b
    .size kvfw_reset_entry, . - kvfw_reset_entry
