/* The test-run application: flash at 0, its RAM from 0x20008000, clear of
   what the programming algorithms load into RAM, so that its results
   outlive the algorithm reloaded after the run. */
MEMORY
{
  FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
  RAM   (rwx) : ORIGIN = 0x20008000, LENGTH = 24K
}

ENTRY(kvfw_reset_handler)

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > FLASH
  .text : { *(.text*) *(.rodata*) } > FLASH
  .ARM.exidx : { *(.ARM.exidx*) } > FLASH

  .data : ALIGN(4)
  {
    kvfw_data_start = .;
    *(.data*)
    . = ALIGN(4);
    kvfw_data_end = .;
  } > RAM AT > FLASH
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
