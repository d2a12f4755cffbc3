/* The sections of the testsuite's programs, in the CODE and DATA regions the
   including script defines; everything is placed where it runs, so a
   debugger's load is all a program needs. */
ENTRY(_start)

SECTIONS
{
  .text :
  {
    KEEP(*(.vectors))
    *(.text*)
    *(.rodata*)
    KEEP(*(.init)) KEEP(*(.fini))
    . = ALIGN(4);
    __init_array_start = .; KEEP(*(.init_array*)) __init_array_end = .;
    __preinit_array_start = .; KEEP(*(.preinit_array*)) __preinit_array_end = .;
    __fini_array_start = .; KEEP(*(.fini_array*)) __fini_array_end = .;
  } > CODE
  .ARM.extab : { *(.ARM.extab*) } > CODE
  .ARM.exidx : { *(.ARM.exidx*) } > CODE

  .data : ALIGN(8) { *(.data*) } > DATA
  .bss (NOLOAD) : ALIGN(8)
  {
    __bss_start__ = .;
    *(.bss*) *(COMMON)
    . = ALIGN(8);
    __bss_end__ = .;
  } > DATA
  end = .;
  __stack_top = ORIGIN(DATA) + LENGTH(DATA);
}
