@ Start-up of the testsuite's programs on an M-profile core: a vector table
@ whose every exception parks the core (the programs take none), a reset entry
@ that sets the stack pointer itself (a debugger's load sets only the PC),
@ clears .bss and ends in exit(), and an _exit that parks the core, since the
@ testsuite stops these programs at exit() rather than waiting for an exit.
	.syntax unified
	.thumb

	.section .vectors, "a"
	.word	__stack_top
	.word	_start
	.rept	14
	.word	kv_parked
	.endr

	.text
	.global	_start
	.thumb_func
_start:
	ldr	r0, =__stack_top
	mov	sp, r0
	ldr	r1, =__bss_start__
	ldr	r2, =__bss_end__
	movs	r3, #0
1:	cmp	r1, r2
	bhs	2f
	str	r3, [r1], #4
	b	1b
2:	movs	r0, #0
	movs	r1, #0
	bl	main
	bl	exit

	.global	_exit
	.thumb_func
_exit:
	.thumb_func
kv_parked:
	b	kv_parked
	.ltorg
