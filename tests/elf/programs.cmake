# Real MIPS executables for the ELF tests, linked by Debian's cross toolchain: one with
# a PS1 linker script (two segments with a gap), one with GNU ld's default layout. For
# each, its binary image from objcopy and its symbols from nm, which the tests compare
# with what ferrule makes of it. And the program's object file, which is no executable.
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
# elf_test_program(NAME [linker options...]): NAME.elf, NAME.bin and NAME.nm in ELF_TEST_DIR.
function(elf_test_program name)
  set(out ${ELF_TEST_DIR}/${name})
  add_custom_command(
    OUTPUT ${out}.elf ${out}.bin ${out}.nm
    COMMAND ${MIPSEL_GCC} ${MIPSEL_FLAGS} ${ARGN} -o ${out}.elf ${ELF_SOURCE_DIR}/program.c
    COMMAND ${MIPSEL_OBJCOPY} -O binary ${out}.elf ${out}.bin
    COMMAND ${MIPSEL_NM} ${out}.elf > ${out}.nm
    DEPENDS ${ELF_SOURCE_DIR}/program.c ${ELF_SOURCE_DIR}/two_segments.ld
    COMMENT "Linking the MIPS test program ${name}.elf"
    VERBATIM)
  set(ELF_TEST_FILES ${ELF_TEST_FILES} ${out}.elf ${out}.bin ${out}.nm PARENT_SCOPE)
endfunction()

elf_test_program(two_segments -T ${ELF_SOURCE_DIR}/two_segments.ld)
elf_test_program(default_layout)
add_custom_command(
  OUTPUT ${ELF_TEST_DIR}/program.o
  COMMAND ${MIPSEL_GCC} ${MIPSEL_COMPILE_FLAGS} -c -o ${ELF_TEST_DIR}/program.o
          ${ELF_SOURCE_DIR}/program.c
  DEPENDS ${ELF_SOURCE_DIR}/program.c
  VERBATIM)
add_custom_target(elf_test_programs DEPENDS ${ELF_TEST_FILES} ${ELF_TEST_DIR}/program.o)
