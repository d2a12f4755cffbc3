/* The RAM-linked image: code, data and stack in the emulated core's RAM at
   0x20000000, to be loaded there by a debugger and started at kvfw_entry.
   The data starts on a page of its own, so that the running program never
   writes into a page that holds its code. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

ENTRY(kvfw_entry)

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > RAM
  .text : { *(.text*) *(.rodata*) } > RAM
  .ARM.exidx : { *(.ARM.exidx*) } > RAM

  .data : ALIGN(4096)
  {
    kvfw_data_start = .;
    *(.data*)
    . = ALIGN(4);
    kvfw_data_end = .;
  } > RAM
  kvfw_data_load = LOADADDR(.data);

  .bss (NOLOAD) : ALIGN(4)
  {
    kvfw_bss_start = .;
    *(.bss*) *(COMMON)
    . = ALIGN(4);
    kvfw_bss_end = .;
  } > RAM

  kvfw_stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
