/* RAM from 0 (1 MiB), vectors first: the emulated Cortex-A core's default map. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x00000000, LENGTH = 1M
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
