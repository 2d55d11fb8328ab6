// A PS-EXE given to "-e". The input's first byte says how many of the bytes after
// it steer the link; the rest is the file. It is loaded as main loads it, checked,
// and, when the check takes it, run against a console that answers as those bytes
// say (scripted_console.h): damaged blocks and resends, pauses, silence, failed
// reads and writes. The check must take exactly the files that are runnable as
// worked out here. The console must then see the upload of the file's body to the
// header's load address and, once it is through, the execute command with the
// header's bytes 16 to 75; the run succeeds exactly when both exchanges could
// complete, and prints what they call for.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "exe/psexe.h"
#include "files/input_file.h"
#include "link/protocol.h"
#include "link/send_command.h"
#include "ops/operation.h"
#include "scripted_console.h"

using namespace ferrule;

namespace {

std::string exe_path;

// The file opened and read whole, as main holds the input of "--exe".
outcome load_whole(const char *path, malloc_buffer &buffer, int32_t &size) {
    file_descriptor file;
    const outcome opened = open_input_file(path, file, size);
    if (!succeeded(opened)) return opened;
    return load_open_file({file.get(), 0, nullptr, static_cast<uint64_t>(size), path}, buffer);
}

uint32_t le32(const uint8_t *in) {
    return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

// Runnable: a whole header that begins "PS-X EXE", a body that starts and ends inside
// one 2 MiB view of console RAM, and at least as much body as the header's text size.
bool runnable(const uint8_t *data, size_t size) {
    if (size < 2048 || memcmp(data, "PS-X EXE", 8) != 0) return false;
    const uint64_t body = size - 2048;
    const uint64_t load = le32(data + 24);
    bool in_ram = false;
    for (const uint64_t base : {0x00000000ull, 0x80000000ull, 0xA0000000ull})
        in_ram =
            in_ram || (load >= base && load < base + 0x200000 && load + body <= base + 0x200000);
    return in_ram && body >= le32(data + 28);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ferrule-fuzz-psexe-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) finding("mkdtemp", strerror(errno));
    exe_path = pattern + "/program.exe";
    atexit([] {
        unlink(exe_path.c_str());
        rmdir(exe_path.substr(0, exe_path.rfind('/')).c_str());
    });
    capture_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input_data, size_t input_size) {
    if (input_size == 0) return 0;
    const size_t steering = std::min<size_t>(input_data[0], input_size - 1);
    choices input(input_data + 1, steering);
    const uint8_t *data = input_data + 1 + steering;
    const size_t size = input_size - 1 - steering;

    FILE *file = fopen(exe_path.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
        finding("writing the input");
    clear_reports();
    malloc_buffer buffer;
    int32_t loaded = -1;
    if (!succeeded(load_whole(exe_path.c_str(), buffer, loaded)))
        finding("a readable file was not loaded");
    if (loaded != static_cast<int32_t>(size) || (size > 0 && memcmp(buffer.get(), data, size) != 0))
        finding("the file loaded is not the file");
    const bool accepted = check_psexe(exe_path.c_str(), buffer.get(), loaded);
    if (accepted != runnable(data, size)) finding("the PS-EXE check is wrong");
    if (!accepted) return 0;

    scripted_console console;
    adapter_double port{console};
    link_context link{port};
    link.latency_ms = LATENCY_MS;
    link.timeout_ms = TIMEOUT_MS;
    link.writes = (input.byte() & 1) != 0 ? block_writes::whole : block_writes::pieces;
    const uint32_t load = le32(data + 24);
    const std::vector<uint8_t> body(data + 2048, data + size);
    const std::vector<uint8_t> exec_info(data + 16, data + 76);
    char line[80];
    snprintf(line, sizeof line, "Uploading %u bytes to 0x%X...\n",
             static_cast<unsigned>(body.size()), load);
    std::string text = line;
    phase_outcome upload =
        command_exchange(console, input, CMD_UPLOAD, load, static_cast<uint32_t>(body.size()), body,
                         link.writes == block_writes::whole);
    text += upload.text;
    bool succeeds = upload.completes;
    if (succeeds) {
        text += "\nExecuting...\n";
        const phase_outcome execute = command_exchange(
            console, input, CMD_EXECUTE, 0, 60, exec_info, link.writes == block_writes::whole);
        text += execute.text;
        succeeds = execute.completes;
    }
    console.end();

    const byte_source image{-1, 0, buffer.get(), static_cast<uint64_t>(loaded), exe_path.c_str()};
    const execute_request request{buffer.get(), image, exe_path.c_str(), false};
    const outcome result = run_execute(link, request);
    if (result.kind != (succeeds ? outcome_kind::done : outcome_kind::link_failed))
        finding(succeeds ? "execute failed where it could succeed"
                         : "execute succeeded where it could not");
    if (!console.finished()) finding("the host left the exchange unfinished");
    if (printed() != text) finding("execute printed other lines than its exchanges call for");
    return 0;
}
