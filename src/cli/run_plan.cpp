#include "cli/run_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "cli/command_line.h"
#include "cli/output_checks.h"
#include "cli/usage.h"
#include "common/reporter.h"
#include "exe/elf.h"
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

// The input as the upload reads it.
byte_source bytes_of(const cli_options &options, const run_input &input) {
    if (input.elf_streamed)
        return {-1,
                0,
                nullptr,
                static_cast<uint32_t>(options.size),
                options.file_path,
                produce_from_elf,
                &input};
    return {input.file.get(), input.start, input.memory.get(), static_cast<uint32_t>(options.size),
            options.file_path};
}

// An ELF file run from its name: checked now, and read by its segments as it is sent.
outcome stream_elf(cli_options &options, run_input &input, const byte_source &source) {
    const outcome taken = take_elf(options.file_path, source, input.elf);
    if (!succeeded(taken)) {
        input.file.reset();
        return taken;
    }
    input.elf_streamed = true;
    input.elf_file = source;
    make_psexe_header(input.elf, input.header);
    options.size = static_cast<int32_t>(PSEXE_HEADER_SIZE + input.elf.text_size);
    return check_psexe(options.file_path, input.header, options.size) ? DONE : FAILED;
}

// An ELF file becomes the PS-EXE image it makes, in memory, and its header is the one
// checked and sent.
outcome run_elf(cli_options &options, run_input &input, const byte_source &source) {
    malloc_buffer image;
    const outcome converted = convert_elf(options.file_path, source, image, options.size);
    input.file.reset();
    if (!succeeded(converted)) return converted;
    input.memory = std::move(image);
    input.start = 0;
    memcpy(input.header, input.memory.get(), PSEXE_HEADER_SIZE);
    return check_psexe(options.file_path, input.header, options.size) ? DONE : FAILED;
}

// An execute's input: its header kept as it is checked, and the whole file held in
// memory where it has to be: an ELF file on standard input is converted, and "--exe"
// writes the file.
outcome check_executable(cli_options &options, run_input &input) {
    const auto size = static_cast<uint32_t>(options.size);
    const uint32_t head = std::min(size, PSEXE_HEADER_SIZE);
    const byte_source file = bytes_of(options, input);
    if (!read_at(file, 0, input.header, head)) return report_unreadable_input(file, errno, false);
    const bool elf = has_elf_magic(input.header, head);
    // A PS-EXE is bounded by console RAM once its header has passed.
    if (!elf && !check_psexe(options.file_path, input.header, options.size)) return FAILED;
    if (!elf && options.exe_output == nullptr) return DONE;
    if (input.file.get() >= 0) {
        const outcome loaded = load_open_file(file, input.memory);
        input.file.reset();
        if (!succeeded(loaded)) return loaded;
    }
    if (!elf) return DONE;
    const malloc_buffer whole = std::move(input.memory);
    return run_elf(options, input, byte_source{.memory = whole.get(), .size = size});
}

// The program "-e" runs, from a file named on the line: an ELF file is read by its
// headers and segments alone, so that its size on disk does not matter; anything else
// is checked as the PS-EXE it should be.
outcome open_program_file(cli_options &options, run_input &input) {
    off_t file_size = 0;
    const outcome opened = open_input_file_any_size(options.file_path, input.file, file_size);
    if (!succeeded(opened)) return opened;
    input.start = 0;
    uint8_t magic[sizeof ELF_MAGIC];
    const byte_source source{.fd = input.file.get(), .size = static_cast<uint64_t>(file_size)};
    // "--exe" writes the whole PS-EXE, so it is made in memory (console RAM bounds it).
    if (read_at(source, 0, magic, sizeof magic) && has_elf_magic(magic, sizeof magic))
        return options.exe_output != nullptr ? run_elf(options, input, source)
                                             : stream_elf(options, input, source);
    const outcome limited = limit_input_size(options.file_path, file_size, options.size);
    if (!succeeded(limited)) {
        input.file.reset();
        return limited;
    }
    return check_executable(options, input);
}

} // namespace

outcome load_input(cli_options &options, run_input &input) {
    if (options.mode == operation::execute && !options.input_from_stdin)
        return open_program_file(options, input);
    const outcome loaded = options.input_from_stdin
                               ? open_standard_input(options.file_path, input.file, input.start,
                                                     input.memory, options.size)
                               : open_input_file(options.file_path, input.file, options.size);
    if (!succeeded(loaded) || options.mode != operation::execute) return loaded;
    return check_executable(options, input);
}

run_plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                          run_input &input) {
    const line_verdict verdict = check_command_line(argc, argv, options);
    const bool refused = verdict == line_verdict::refused || verdict == line_verdict::no_command;
    // A refused line still enters the console when "-c" was read before the refusal,
    // unless "--exe" asked for a run that leaves the console alone, standard output
    // was to carry data or a watch was asked for, and never through another adapter
    // than the one the user named.
    if (options.adapter_refused || options.unattended_refused ||
        (refused && (!options.console || options.exe_output != nullptr ||
                     options.output_to_stdout || options.watch))) {
        if (verdict == line_verdict::refused) print_usage();
        return {next_step::stop, REFUSED};
    }
    if ((options.pcdrv_path != nullptr || options.console) &&
        !pcdrv_serve_directory(server, options.pcdrv_path)) {
        report(report_level::failure, "Unable to serve files from '%s': %s\n",
               options.pcdrv_path != nullptr ? options.pcdrv_path : ".", strerror(errno));
        return {next_step::stop, REFUSED};
    }
    if (verdict != line_verdict::run)
        return {next_step::attach, verdict == line_verdict::attach_only ? DONE : REFUSED};
    // Before the input is read: an output that is the input must not cost it, and one
    // that cannot be written must not cost a transfer.
    const outcome outputs = check_outputs(options);
    if (!succeeded(outputs))
        return {options.console ? next_step::attach : next_step::stop, outputs};
    if (!operation_reads_file(options.mode)) return {next_step::run, DONE};
    const outcome loaded = load_input(options, input);
    if (succeeded(loaded))
        return {options.exe_output != nullptr ? next_step::write_exe : next_step::run, DONE};
    if (options.console) return {next_step::attach, loaded, true};
    // A file that is not there is a slip on the line; one that cannot be used says why
    // itself, and the usage text would only bury that.
    if (loaded.kind == outcome_kind::refused) print_usage();
    return {next_step::stop, loaded};
}

request make_request(const cli_options &options, const run_input &input) {
    byte_source bytes;
    if (operation_reads_file(options.mode)) bytes = bytes_of(options, input);
    switch (options.mode) {
    case operation::none:
        break;
    case operation::upload:
        return upload_request{options.address, bytes, options.verify};
    case operation::download:
        return download_request{options.address,
                                static_cast<uint32_t>(options.size),
                                {options.file_path, options.output_to_stdout}};
    case operation::execute:
        return execute_request{input.header, bytes, options.file_path, options.verify};
    case operation::flash:
        return flash_request{options.address, bytes, options.verify};
    case operation::vram:
        return vram_request{options.rect, {options.file_path, options.output_to_stdout}};
    }
    return {};
}

} // namespace ferrule
