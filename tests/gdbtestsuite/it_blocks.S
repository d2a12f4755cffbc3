@ it, ite, itt and itete with EQ after a compare that sets Z: each EQ
@ instruction adds 1 to r0 (a 16-bit add inside a block sets no flags), each
@ NE one (an add to r1) is skipped. A vector table in front, for a board that
@ starts from it.
	.syntax unified
	.thumb
	.section .vectors, "a"
	.word	0x20001000
	.word	it_blocks
	.text
	.global	it_blocks
	.thumb_func
it_blocks:
	movs	r0, #0
	movs	r1, #0
	cmp	r0, #0
	it	eq
	addeq	r0, #1
	ite	eq
	addeq	r0, #1
	addne	r1, #1
	itt	eq
	addeq	r0, #1
	addeq	r0, #1
	itete	eq
	addeq	r0, #1
	addne	r1, #1
	addeq	r0, #1
	addne	r1, #1
1:	b	1b
