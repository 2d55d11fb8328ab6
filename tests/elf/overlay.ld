/* For the ELF tests: two overlays share their run address 0x80100000 and are loaded
   one after the other at 0x80014000, for the program to copy in turn. */
ENTRY(_start)
SECTIONS {
  . = 0x80010000;
  __text_start = .;
  .text : { *(.text.start) *(.text*) }
  .rodata : { *(.rodata*) }
  OVERLAY 0x80100000 : AT(0x80014000) {
    .first { *(.data*) *(.sdata*) }
    .second { LONG(0x0BADF00D) LONG(0x12345678) }
  }
  .bss : { *(.sbss*) *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.mdebug*) *(.note*) }
}
