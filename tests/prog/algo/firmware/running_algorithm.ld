/* The running algorithm in RAM: the table key and its header first, then its code. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 8K
}

SECTIONS
{
  .header : { KEEP(*(.header)) } > RAM
  .text : { *(.text*) *(.rodata*) } > RAM
  /DISCARD/ : { *(.ARM.exidx*) *(.comment) *(.data*) *(.bss*) }
}
