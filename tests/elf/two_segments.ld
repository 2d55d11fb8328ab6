/* For the ELF tests, as a PS1 linker script does it: everything in console RAM.
   Code and read-only data at 0x80010000, data and BSS in a second segment a few
   KiB higher: the body must carry the gap between them as zeros. */
ENTRY(_start)
PHDRS {
  text PT_LOAD;
  data PT_LOAD;
}
SECTIONS {
  . = 0x80010000;
  __text_start = .;
  .text : { *(.text.start) *(.text*) } :text
  .rodata : { *(.rodata*) } :text
  . = 0x80013000;
  .data : { *(.data*) *(.sdata*) . = ALIGN(4); __data_end = .; } :data
  _gp = ALIGN(16) + 0x7FF0;
  .bss : { *(.sbss*) *(.bss*) *(COMMON) . = ALIGN(4); __bss_end = .; } :data
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.mdebug*) *(.note*) }
}
