/* An rv32 board's memory: code and read-only data in FLASH, large assets
   in ASSETS (external flash, mapped only once the QSPI is set up), and
   data (with its copy in FLASH) and bss in RAM. Only .rodata* is named for
   read-only data, as in docs/platforms.md: the linker places a section
   that no rule names (an orphan, such as .srodata) where it sees fit. */
ENTRY(main)
MEMORY
{
    FLASH (rx) : ORIGIN = 0x20000000, LENGTH = 4M
    ASSETS (r) : ORIGIN = 0x21000000, LENGTH = 16M
    RAM (rwx) : ORIGIN = 0x80000000, LENGTH = 64K
}
SECTIONS
{
    .text : { *(.text*) *(.rodata*) } > FLASH
    .assets : { *(.assets .assets.*) } > ASSETS
    .data : { *(.data*) } > RAM AT > FLASH
    .sdata : { __global_pointer$ = . + 0x800; *(.sdata*) } > RAM AT > FLASH
    .bss : { *(.sbss*) *(.bss*) *(COMMON) } > RAM
    end = .;
    _end = .;
}
