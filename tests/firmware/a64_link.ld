/* RAM from 0 (1 MiB), the reset entry first: the first core of the emulated ARMv8 cluster.
   The data starts on a page of its own: the engine's code-page write tracking leaks
   under the sanitizers when a program writes beside its code. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x00000000, LENGTH = 1M
}

ENTRY(kvfw_reset_entry)

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > RAM
  .text : { *(.text*) *(.rodata*) } > RAM
  .data : ALIGN(4096) { *(.data*) } > RAM
  .bss (NOLOAD) : ALIGN(8)
  {
    kvfw_bss_start = .;
    *(.bss*) *(COMMON)
    . = ALIGN(8);
    kvfw_bss_end = .;
  } > RAM
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }

  kvfw_stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
