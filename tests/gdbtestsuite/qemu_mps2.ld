/* qemu's mps2-an386 board: code in the SSRAM at 0, data and stack in the
   SSRAM at 0x20000000, where the board starts its core from the vectors at 0. */
MEMORY
{
  CODE (rwx) : ORIGIN = 0x00000000, LENGTH = 4M
  DATA (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}
INCLUDE sections.ld
