#include "cli/run_plan.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "cli/command_line.h"
#include "cli/output_checks.h"
#include "cli/usage.h"
#include "common/load_file.h"
#include "common/reporter.h"
#include "exe/elf.h"
#include "exe/psexe.h"

namespace ferrule {

namespace {

// The program "-e" runs, from a file named on the line: an ELF file is read by its
// headers and segments alone, so that its size on disk does not matter; anything else
// is read whole, as the PS-EXE it should be.
outcome load_program_file(cli_options &options, malloc_buffer &input) {
    int fd = -1;
    off_t file_size = 0;
    const outcome opened = open_input_file(options.file_path, fd, file_size);
    if (!succeeded(opened)) return opened;
    uint8_t magic[sizeof ELF_MAGIC];
    const elf_source source = elf_in_file(fd, static_cast<uint64_t>(file_size));
    const outcome loaded =
        read_at(source, 0, magic, sizeof magic) && is_elf(magic, sizeof magic)
            ? convert_elf(options.file_path, source, input, options.size)
            : load_opened_file(options.file_path, fd, file_size, input, options.size);
    close(fd);
    return loaded;
}

} // namespace

// Reads the input file of an upload, execute or flash. A file that is not there is a
// slip on the command line (refused); one that is there but cannot be used fails the run.
outcome load_input(cli_options &options, malloc_buffer &input) {
    if (options.mode == operation::execute && !options.input_from_stdin) {
        const outcome loaded = load_program_file(options, input);
        if (!succeeded(loaded)) return loaded;
    } else {
        const outcome loaded = options.input_from_stdin
                                   ? load_standard_input(options.file_path, input, options.size)
                                   : load_file(options.file_path, input, options.size);
        if (!succeeded(loaded) || options.mode != operation::execute) return loaded;
        // An ELF file is run as the PS-EXE made from it; the two are told apart by
        // their first bytes.
        const auto length = static_cast<size_t>(options.size);
        if (is_elf(input.get(), length)) {
            const malloc_buffer file = std::move(input);
            const outcome converted = convert_elf(
                options.file_path, elf_in_memory(file.get(), length), input, options.size);
            if (!succeeded(converted)) return converted;
        }
    }
    if (!check_psexe(options.file_path, input.get(), options.size)) return FAILED;
    return DONE;
}

run_plan check_everything(int argc, char **argv, cli_options &options, pcdrv_server &server,
                          malloc_buffer &input) {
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

request make_request(const cli_options &options, const malloc_buffer &input) {
    std::span<const uint8_t> bytes;
    if (operation_reads_file(options.mode))
        bytes = {input.get(), static_cast<size_t>(options.size)};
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
        return execute_request{bytes, options.file_path, options.verify};
    case operation::flash:
        return flash_request{options.address, bytes, options.verify};
    case operation::vram:
        return vram_request{options.rect, {options.file_path, options.output_to_stdout}};
    }
    return {};
}

} // namespace ferrule
