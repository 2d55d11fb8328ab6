/* For the ELF tests: small data (gcc -G8) in sections of its own, reached through
   $gp from _gp, as GNU ld's default script keeps them. */
ENTRY(_start)
SECTIONS {
  . = 0x80010000;
  .text : { *(.text.start) *(.text*) }
  .rodata : { *(.rodata*) }
  .data : { *(.data*) }
  _gp = ALIGN(16) + 0x7FF0;
  .sdata : { *(.sdata*) }
  .sbss : { *(.sbss*) *(.scommon) }
  .bss : { *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.mdebug*) *(.note*) }
}
