/* A Cortex-M's memory: code and read-only data in FLASH, large assets in
   external flash, and data (with its copy in FLASH) and bss in RAM, as the
   usual linker scripts place them. */
ENTRY(main)
MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 1M
    EXTFLASH (r) : ORIGIN = 0x90000000, LENGTH = 8M
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 128K
}
SECTIONS
{
    .text : { *(.text*) *(.rodata*) } > FLASH
    .ARM.exidx : { *(.ARM.exidx*) } > FLASH
    .assets : { *(.assets .assets.*) } > EXTFLASH
    .data : { *(.data*) } > RAM AT > FLASH
    .bss : { *(.bss*) *(COMMON) } > RAM
    end = .;
    _end = .;
}
