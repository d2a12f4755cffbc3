/* RAM from 1 MiB (1 MiB), vectors first: the second core (AArch32) of the emulated ARMv8 cluster. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x00100000, LENGTH = 1M
}

ENTRY(kvfw_reset_entry)

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > RAM
  .text : { *(.text*) *(.rodata*) } > RAM
  .ARM.exidx : { *(.ARM.exidx*) } > RAM
  .data : ALIGN(4) { *(.data*) } > RAM
  .bss (NOLOAD) : ALIGN(4)
  {
    kvfw_bss_start = .;
    *(.bss*) *(COMMON)
    . = ALIGN(4);
    kvfw_bss_end = .;
  } > RAM

  kvfw_stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
