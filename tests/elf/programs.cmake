# Real MIPS executables for the ELF tests, linked by Debian's cross toolchain: one with
# a PS1 linker script (two segments with a gap), one with GNU ld's default layout, and
# one for each thing a linker script can do to the layout (AT() placement, overlays,
# small data, too much BSS, an entry point off a word). For each, its binary image from
# objcopy and its symbols from nm, which the tests compare with what ferrule makes of
# it. And the program's object file, which is no executable.
find_program(MIPSEL_GCC mipsel-linux-gnu-gcc)
find_program(MIPSEL_OBJCOPY mipsel-linux-gnu-objcopy)
find_program(MIPSEL_NM mipsel-linux-gnu-nm)
if(NOT MIPSEL_GCC OR NOT MIPSEL_OBJCOPY OR NOT MIPSEL_NM)
  message(FATAL_ERROR "The ELF tests need Debian's MIPS cross toolchain: install "
                      "gcc-mipsel-linux-gnu and binutils-mipsel-linux-gnu (scripts/setup.sh does)")
endif()

set(ELF_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ELF_TEST_DIR ${CMAKE_CURRENT_BINARY_DIR}/elf)
file(MAKE_DIRECTORY ${ELF_TEST_DIR})
# The flags a console build uses.
set(MIPSEL_COMPILE_FLAGS -march=r3000 -mfp32 -msoft-float -mabi=32 -mno-abicalls -fno-pic -G0
    -ffreestanding -O2)
set(MIPSEL_FLAGS ${MIPSEL_COMPILE_FLAGS} -nostdlib -static -Wl,--build-id=none -Wl,-e,_start)

set(ELF_TEST_FILES "")
file(GLOB ELF_LINKER_SCRIPTS CONFIGURE_DEPENDS ${ELF_SOURCE_DIR}/*.ld)
# elf_test_program(NAME [linker options...]): NAME.elf, NAME.bin and NAME.nm in ELF_TEST_DIR.
function(elf_test_program name)
  set(out ${ELF_TEST_DIR}/${name})
  add_custom_command(
    OUTPUT ${out}.elf ${out}.bin ${out}.nm
    COMMAND ${MIPSEL_GCC} ${MIPSEL_FLAGS} ${ARGN} -o ${out}.elf ${ELF_SOURCE_DIR}/program.c
    COMMAND ${MIPSEL_OBJCOPY} -O binary ${out}.elf ${out}.bin
    COMMAND ${MIPSEL_NM} ${out}.elf > ${out}.nm
    DEPENDS ${ELF_SOURCE_DIR}/program.c ${ELF_LINKER_SCRIPTS}
    COMMENT "Linking the MIPS test program ${name}.elf"
    VERBATIM)
  set(ELF_TEST_FILES ${ELF_TEST_FILES} ${out}.elf ${out}.bin ${out}.nm PARENT_SCOPE)
endfunction()

elf_test_program(two_segments -T ${ELF_SOURCE_DIR}/two_segments.ld)
elf_test_program(default_layout)
elf_test_program(load_address -T ${ELF_SOURCE_DIR}/load_address.ld)
elf_test_program(overlay -T ${ELF_SOURCE_DIR}/overlay.ld)
elf_test_program(too_large -T ${ELF_SOURCE_DIR}/too_large.ld)
elf_test_program(odd_entry -T ${ELF_SOURCE_DIR}/two_segments.ld
                 -Wl,--defsym,_odd_start=_start+1 -Wl,-e,_odd_start)
elf_test_program(small_data -G8 -T ${ELF_SOURCE_DIR}/small_data.ld)
# The small-data program with its _gp gone (stripped) and out of the reach of .sdata.
set(SMALL_DATA ${ELF_TEST_DIR}/small_data)
add_custom_command(
  OUTPUT ${SMALL_DATA}_stripped.elf ${SMALL_DATA}_far_gp.elf
  COMMAND ${MIPSEL_OBJCOPY} --strip-all ${SMALL_DATA}.elf ${SMALL_DATA}_stripped.elf
  COMMAND ${MIPSEL_OBJCOPY} --strip-symbol=_gp --add-symbol _gp=0x80180000 ${SMALL_DATA}.elf
          ${SMALL_DATA}_far_gp.elf
  DEPENDS ${SMALL_DATA}.elf
  VERBATIM)
list(APPEND ELF_TEST_FILES ${SMALL_DATA}_stripped.elf ${SMALL_DATA}_far_gp.elf)
# The two-segment program with a symbol whose name is also a hex number, for addresses
# given by name.
set(TWO_SEGMENTS ${ELF_TEST_DIR}/two_segments)
add_custom_command(
  OUTPUT ${TWO_SEGMENTS}_hex_name.elf
  COMMAND ${MIPSEL_OBJCOPY} --add-symbol beef=.data:0x20,global,object ${TWO_SEGMENTS}.elf
          ${TWO_SEGMENTS}_hex_name.elf
  DEPENDS ${TWO_SEGMENTS}.elf
  VERBATIM)
list(APPEND ELF_TEST_FILES ${TWO_SEGMENTS}_hex_name.elf)
add_custom_command(
  OUTPUT ${ELF_TEST_DIR}/program.o
  COMMAND ${MIPSEL_GCC} ${MIPSEL_COMPILE_FLAGS} -c -o ${ELF_TEST_DIR}/program.o
          ${ELF_SOURCE_DIR}/program.c
  DEPENDS ${ELF_SOURCE_DIR}/program.c
  VERBATIM)
add_custom_target(elf_test_programs DEPENDS ${ELF_TEST_FILES} ${ELF_TEST_DIR}/program.o)
