// A PS-EXE given to "-e": the input is the file. It is loaded as main loads it,
// checked, and, when the check takes it, run against a fake console that speaks the
// link protocol without faults, which then must hold the file's body at the header's
// load address and the header's bytes 16 to 75 as the execute command's data. The
// check must take exactly the files that are runnable as worked out here.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/actions.h"
#include "fake_adapter.h"
#include "link/command_frame.h"
#include "link/crc8.h"

namespace {

std::string exe_path;

[[noreturn]] void finding(const char *what) {
    fprintf(stderr, "fuzz_psexe: %s\n", what);
    abort();
}

struct received_command {
    uint8_t code = 0;
    uint32_t address = 0, count = 0;
    std::vector<uint8_t> data;
};

// The console's monitor: answers each intact frame 'G', takes an upload's blocks and
// answers each with its CRC-8, keeping a block once the host says 'N'.
class fake_monitor : public fake_console {
  public:
    std::vector<received_command> commands;

    int read(uint8_t *buffer, int size) override {
        int n = 0;
        for (; n < size && !out_.empty(); ++n) {
            buffer[n] = out_.front();
            out_.pop_front();
        }
        return n;
    }

    int write(const uint8_t *buffer, int size) override {
        for (int i = 0; i < size; ++i)
            take(buffer[i]);
        return size;
    }

  private:
    void take(uint8_t byte) {
        if (!in_data_) {
            frame_.push_back(byte);
            if (frame_.size() < FRAME_SIZE) return;
            if (crc8(frame_.data(), 9) != frame_[9]) finding("a frame with a wrong CRC");
            commands.push_back({frame_[0], get_be32(&frame_[1]), get_be32(&frame_[5]), {}});
            frame_.clear();
            out_.push_back(REPLY_GOOD);
            in_data_ = commands.back().count > 0;
            return;
        }
        received_command &command = commands.back();
        if (awaiting_verdict_) {
            awaiting_verdict_ = false;
            if (byte == BLOCK_AGAIN) finding("a block sent again on a clean link");
            if (byte != BLOCK_NEXT) finding("a verdict that is neither N nor A");
            command.data.insert(command.data.end(), block_.begin(), block_.end());
            block_.clear();
            in_data_ = command.data.size() < command.count;
            return;
        }
        block_.push_back(byte);
        const size_t expected = std::min<size_t>(2048, command.count - command.data.size());
        if (block_.size() < expected) return;
        out_.push_back(crc8(block_.data(), block_.size()));
        awaiting_verdict_ = true;
    }

    std::vector<uint8_t> frame_, block_;
    std::deque<uint8_t> out_;
    bool in_data_ = false, awaiting_verdict_ = false;
};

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
    char pattern[] = "/tmp/ferrule-fuzz-psexe-XXXXXX";
    if (mkdtemp(pattern) == nullptr) finding("mkdtemp");
    exe_path = std::string(pattern) + "/program.exe";
    atexit([] {
        unlink(exe_path.c_str());
        rmdir(exe_path.substr(0, exe_path.rfind('/')).c_str());
    });
    if (freopen("/dev/null", "w", stdout) == nullptr) finding("freopen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = fopen(exe_path.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
        finding("writing the input");

    run_buffer buffer;
    int32_t loaded = -1;
    if (!load_file(exe_path.c_str(), buffer, loaded)) finding("a readable file was not loaded");
    if (loaded != static_cast<int32_t>(size) || (size > 0 && memcmp(buffer.get(), data, size) != 0))
        finding("the file loaded is not the file");
    const bool accepted = check_psexe(exe_path.c_str(), buffer.get(), loaded);
    if (accepted != runnable(data, size)) finding("the PS-EXE check is wrong");
    if (!accepted) return 0;

    fake_monitor console;
    link_context link{console};
    cli_options options;
    options.mode = MODE_EXECUTE;
    options.file_path = exe_path.c_str();
    options.size = loaded;
    if (run_execute(link, options, buffer.get()) != ACTION_DONE)
        finding("execute failed on a clean link");
    if (console.commands.size() != 2) finding("not one upload and one execute");
    const received_command &upload = console.commands[0], &execute = console.commands[1];
    if (upload.code != 'U' || upload.address != le32(data + 24) || upload.count != size - 2048 ||
        upload.data != std::vector<uint8_t>(data + 2048, data + size))
        finding("the body did not reach its load address");
    if (execute.code != 'E' || execute.address != 0 || execute.count != 60 ||
        execute.data != std::vector<uint8_t>(data + 16, data + 76))
        finding("the execute command did not carry the header's bytes 16 to 75");
    return 0;
}
