/* The emulated Cortex-M4 behind the GDB server: everything in its 64 KiB of
   RAM, so that GDB's breakpoints are software ones, as on qemu. */
MEMORY
{
  CODE (rwx) : ORIGIN = 0x20000000, LENGTH = 40K
  DATA (rwx) : ORIGIN = 0x2000A000, LENGTH = 24K
}
INCLUDE sections.ld
