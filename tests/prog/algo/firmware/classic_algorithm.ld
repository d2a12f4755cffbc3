/* The classic algorithm in RAM: its routine table first (the first code
   record's address is the algorithm address), then its code. */
MEMORY
{
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 8K
}

SECTIONS
{
  .table : { KEEP(*(.table)) } > RAM
  .text : { *(.text*) *(.rodata*) } > RAM
  /DISCARD/ : { *(.ARM.exidx*) *(.comment) *(.data*) *(.bss*) }
}
