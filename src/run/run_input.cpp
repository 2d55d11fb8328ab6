#include "run/run_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/printable.h"
#include "common/reporter.h"
#include "exe/psexe.h"
#include "files/input_file.h"

namespace ferrule {

namespace {

// The PS-EXE an ELF file makes, from `offset` on: the header made when it was checked,
// then the body from the file's segments.
bool produce_from_elf(const void *context, uint64_t offset, uint8_t *into, uint32_t length) {
    const auto &input = *static_cast<const run_input *>(context);
    if (offset < PSEXE_HEADER_SIZE) {
        const auto head =
            static_cast<uint32_t>(std::min<uint64_t>(length, PSEXE_HEADER_SIZE - offset));
        memcpy(into, input.header + offset, head);
        into += head;
        length -= head;
        offset += head;
    }
    return length == 0 ||
           copy_body(input.elf_file, input.elf, static_cast<uint32_t>(offset - PSEXE_HEADER_SIZE),
                     length, into);
}

// The length a loader took, as the input keeps it.
void take_size(run_input &input, int32_t size) {
    input.size = static_cast<uint32_t>(size);
}

// An ELF file run from its name: checked now, and read by its segments as it is sent.
outcome stream_elf(run_input &input, const byte_source &source) {
    const outcome taken = take_elf(input.name, source, input.elf);
    if (!succeeded(taken)) {
        input.file.reset();
        return taken;
    }
    input.elf_streamed = true;
    input.elf_file = source;
    make_psexe_header(input.elf, input.header);
    input.size = PSEXE_HEADER_SIZE + input.elf.text_size;
    return check_psexe(input.name, input.header, static_cast<int32_t>(input.size)) ? DONE : FAILED;
}

// An ELF file becomes the PS-EXE image it makes, in memory, and its header is the one
// checked and sent.
outcome hold_elf(run_input &input, const byte_source &source) {
    malloc_buffer image;
    int32_t size = 0;
    const outcome converted = convert_elf(input.name, source, image, size);
    input.file.reset();
    if (!succeeded(converted)) return converted;
    take_size(input, size);
    input.memory = std::move(image);
    input.start = 0;
    memcpy(input.header, input.memory.get(), PSEXE_HEADER_SIZE);
    return check_psexe(input.name, input.header, size) ? DONE : FAILED;
}

// An execute's input: its header kept as it is checked, and the whole file held in
// memory where it has to be: an ELF file on standard input is converted, and "--exe"
// writes the file.
outcome check_executable(const input_spec &spec, run_input &input) {
    const uint32_t head = std::min(input.size, PSEXE_HEADER_SIZE);
    const byte_source file = bytes_of(input);
    if (!read_at(file, 0, input.header, head)) return report_unreadable_input(file, errno, false);
    const bool elf = has_elf_magic(input.header, head);
    // A PS-EXE is bounded by console RAM once its header has passed.
    if (!elf && !check_psexe(input.name, input.header, static_cast<int32_t>(input.size)))
        return FAILED;
    if (!elf && !spec.whole) return DONE;
    if (input.file.get() >= 0) {
        const outcome loaded = load_open_file(file, input.memory);
        input.file.reset();
        if (!succeeded(loaded)) return loaded;
    }
    if (!elf) return DONE;
    const malloc_buffer whole = std::move(input.memory);
    return hold_elf(input, byte_source{.memory = whole.get(), .size = input.size});
}

// The program "-e" runs, from a file named on the line: an ELF file is read by its
// headers and segments alone, so that its size on disk does not matter; anything else
// is checked as the PS-EXE it should be.
outcome open_program_file(const input_spec &spec, run_input &input) {
    off_t file_size = 0;
    const outcome opened = open_input_file_any_size(input.name, input.file, file_size);
    if (!succeeded(opened)) return opened;
    input.start = 0;
    uint8_t magic[sizeof ELF_MAGIC];
    const byte_source source{.fd = input.file.get(), .size = static_cast<uint64_t>(file_size)};
    // "--exe" writes the whole PS-EXE, so it is made in memory (console RAM bounds it).
    if (read_at(source, 0, magic, sizeof magic) && has_elf_magic(magic, sizeof magic))
        return spec.whole ? hold_elf(input, source) : stream_elf(input, source);
    int32_t size = 0;
    const outcome limited = limit_input_size(input.name, file_size, size);
    if (!succeeded(limited)) {
        input.file.reset();
        return limited;
    }
    take_size(input, size);
    return check_executable(spec, input);
}

} // namespace

outcome load_input(const input_spec &spec, run_input &input) {
    input.name = spec.path;
    if (spec.program && !spec.from_stdin) return open_program_file(spec, input);
    int32_t size = 0;
    const outcome loaded = spec.from_stdin ? open_standard_input(spec.path, input.file, input.start,
                                                                 input.memory, size)
                                           : open_input_file(spec.path, input.file, size);
    take_size(input, size);
    if (succeeded(loaded) && spec.not_empty && spec.from_stdin && size == 0) {
        input.file.reset();
        input.memory.reset();
        report(report_level::failure, "File '%s' is empty: there is nothing to flash\n",
               printable(spec.path).c_str());
        return FAILED;
    }
    if (!succeeded(loaded) || !spec.program) return loaded;
    return check_executable(spec, input);
}

byte_source bytes_of(const run_input &input) {
    if (input.elf_streamed)
        return {-1, 0, nullptr, input.size, input.name, produce_from_elf, &input};
    return {input.file.get(), input.start, input.memory.get(), input.size, input.name};
}

request with_input(request what, const run_input &input) {
    if (auto *upload = std::get_if<upload_request>(&what)) upload->data = bytes_of(input);
    if (auto *flash = std::get_if<flash_request>(&what)) flash->image = bytes_of(input);
    if (auto *execute = std::get_if<execute_request>(&what)) {
        execute->header = input.header;
        execute->image = bytes_of(input);
    }
    return what;
}

} // namespace ferrule
