#include "ops/operation.h"

#include "common/reporter.h"
#include "common/stop_signals.h"

namespace ferrule {

namespace {

// Declared without a body because it is named only inside decltype: deduction reads the request
// type off the function's signature, so run_flash yields flash_request.
template <class R> R request_of(outcome (*)(link_context &, const R &));

// The table's uniform entry point for an operation that takes its own request.
template <auto function> outcome run_as(link_context &link, const request &what) {
    using own_request = decltype(request_of(function));
    // The variant must hold this operation's own request: std::get throws std::bad_variant_access
    // on any other, so op and what have to be chosen together.
    return function(link, std::get<own_request>(what));
}

// The usage text's lines are the ones it has always had.
constexpr operation_entry OPERATIONS[] = {
    {operation::upload, 'u', 0, file_use::reads, "upload", nullptr, run_as<run_upload>,
     "\t-u Upload file to specified address", "upload the -f file into console memory at -a"},
    {operation::download, 'd', 0, file_use::writes, "download", nullptr, run_as<run_download>,
     "\t-d Download file from specified address and size",
     "download -s bytes of console memory from -a into the -f file"},
    {operation::vram, 'v', 4, file_use::writes, "vram", "X Y W H", run_as<run_vram>,
     "\t-v Download VRAM image from following parameters: x y w h",
     "save the W x H rectangle of VRAM at X,Y as a PNG image in the -f file"},
    {operation::execute, 'e', 0, file_use::reads, "execute", nullptr, run_as<run_execute>,
     "\t-e Execute psexe file (use -r if a program is already running)",
     "run the PS-EXE or MIPS ELF executable in the -f file (add -r if a program runs)"},
    {operation::flash, 'w', 0, file_use::reads, "flash", nullptr, run_as<run_flash>, nullptr,
     "flash the -f image into the cartridge, through console memory at -a"},
    {operation::peek, '\0', 1, file_use::none, "peek", "ADDRESS", run_as<run_peek>, nullptr,
     "print -s bytes (default 64, or the symbol's size) of console memory at ADDRESS as a hex "
     "dump, or as --as values"},
    {operation::poke, '\0', 1, file_use::none, "poke", "ADDR=VALUE", run_as<run_poke>, nullptr,
     "write VALUE at ADDRESS: hex byte pairs (deadbeef), or a number with --as; may be repeated"},
};

} // namespace

std::span<const operation_entry> operation_table() {
    return OPERATIONS;
}

const operation_entry *find_operation(operation op) {
    for (const operation_entry &entry : OPERATIONS)
        if (entry.op == op) return &entry;
    return nullptr;
}

bool operation_reads_file(operation op) {
    const operation_entry *entry = find_operation(op);
    return entry != nullptr && entry->file == file_use::reads;
}

bool operation_writes_file(operation op) {
    const operation_entry *entry = find_operation(op);
    return entry != nullptr && entry->file == file_use::writes;
}

outcome run_operation(link_context &link, operation op, const request &what) {
    const operation_entry *entry = find_operation(op);
    if (entry == nullptr) return DONE;
    outcome result = entry->run(link, what);
    if (result.kind == outcome_kind::link_failed) {
        // An operation may return LINK_FAILED without asking why. A cancelled link becomes its
        // stop outcome here, before the record is written, and the USB message is printed only if
        // the failure stands.
        result = link_failure(link);
        if (result.kind == outcome_kind::link_failed) report_link_failure();
    }
    report(report_level::run_event, "%s: %s\n", entry->long_name, outcome_text(result).c_str());
    return result;
}

void report_link_failure() {
    report_line(report_level::failure, "\nUSB error.");
}

outcome link_failure(const link_context &link) {
    // link.cancel is dereferenced only after link_cancelled has said that the link was stopped.
    if (link_cancelled(link)) return stopped_by(*link.cancel);
    return LINK_FAILED;
}

} // namespace ferrule
