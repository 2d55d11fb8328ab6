/* For the ELF tests: .data is used at 0x80100000 but loaded right behind .rodata
   (AT), where startup code would copy it from. The body holds it where it loads,
   as objcopy -O binary does, not where it runs. */
ENTRY(_start)
SECTIONS {
  . = 0x80010000;
  __text_start = .;
  .text : { *(.text.start) *(.text*) }
  .rodata : { *(.rodata*) }
  __data_load = .;
  .data 0x80100000 : AT(__data_load) { *(.data*) *(.sdata*) . = ALIGN(4); __data_end = .; }
  _gp = ALIGN(16) + 0x7FF0;
  .bss : { *(.sbss*) *(.bss*) *(COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.mdebug*) *(.note*) }
}
