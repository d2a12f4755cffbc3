@ The CRC routine the library loads for a classic algorithm, written out as
@ assembly: the test assembles it and compares the bytes with the image.
.syntax unified
.thumb
.text
.p2align 2
  ldr r3, mask
  adr r2, table
  cmp r5, #0
  beq done
loop:
  lsrs r1, r0, #8
  lsls r1, r1, #1
  ldrh r1, [r2, r1]
  lsls r0, r0, #8
  ands r0, r3
  eors r0, r1
  ldrb r1, [r4]
  eors r0, r1
  adds r4, #1
  subs r5, #1
  bne loop
done:
  bkpt #0
mask:
  .word 0x0000FFFF
table:
