// The command line as main checks it before the adapter is opened: the input is
// split at 0 bytes into arguments, each in an allocation of its own exact size so
// that AddressSanitizer sees any read past one, and goes through
// find_info_request and make_job with the current directory in a sandbox
// in memory that holds a file, a runnable PS-EXE, one that is not, an empty file
// and a directory. Inputs that could name anything outside the sandbox (an absolute
// path, "..", a slash in a word that starts with a dash, "-" for the fuzzer's own
// standard input or output) are passed over. "--exe"
// writes its PS-EXE there; the sandbox is put back after it. (No FIFO: "--exe" writes
// one in place, and would wait for a reader.)
//
// What must hold: the arguments are left as they were; a line that stops before
// the adapter stops with a refusal or a failure; a plan that goes on only to
// attach has "-c"; a plan that acts has a reset or an action, a file for the
// action, a size for a download, a VRAM rectangle inside VRAM with a pixel at
// least, and for a loaded file the file's own bytes and length (a PS-EXE with its
// signature and whole header); a directory to serve is open when "-c" or "-p" was
// read, and is the one named; the timeout and the latency timer are in range; the
// names the plan keeps are the arguments' own text; "--exe" never goes on to the adapter,
// nor to write over its own input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_options.h"
#include "cli/make_job.h"
#include "common/reporter.h"
#include "ops/write_exe.h"
#include "scripted_console.h"

using namespace ferrule;

namespace {

std::string sandbox;
int home = -1; // the directory to come back to after each input

void put_file(const char *name, const std::vector<uint8_t> &bytes) {
    FILE *file = fopen((sandbox + "/" + name).c_str(), "wb");
    if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        fclose(file) != 0)
        finding("making the sandbox", name);
}

std::vector<uint8_t> runnable_exe() {
    std::vector<uint8_t> exe(2048 + 512, 0);
    memcpy(exe.data(), "PS-X EXE", 8);
    const uint32_t fields[] = {0x80010100, 0, 0x80010000, 512};
    for (size_t i = 0; i < std::size(fields); ++i)
        for (int b = 0; b < 4; ++b)
            exe[16 + 4 * i + static_cast<size_t>(b)] = static_cast<uint8_t>(fields[i] >> (8 * b));
    return exe;
}

// Removes from `dir` all but the names kept.
void clear_sandbox(const std::string &dir, std::initializer_list<const char *> kept) {
    DIR *listing = opendir(dir.c_str());
    if (listing == nullptr) finding("the sandbox is gone", dir.c_str());
    while (const dirent *entry = readdir(listing)) {
        bool keep = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
        for (const char *name : kept)
            keep = keep || strcmp(entry->d_name, name) == 0;
        if (!keep && unlink((dir + "/" + entry->d_name).c_str()) != 0)
            finding("cannot remove", entry->d_name);
    }
    closedir(listing);
}

// The files every input starts from.
void put_back() {
    clear_sandbox(sandbox, {"d"});
    clear_sandbox(sandbox + "/d", {});
    put_file("f", pattern_bytes(100, 4));
    put_file("empty", {});
    put_file("p.exe", runnable_exe());
    put_file("bad.exe", pattern_bytes(3000, 5));
}

// A path may also come attached to an option ("-f/x", "-rf/x", "--file=/x"), so a word
// that starts with a dash may hold no slash at all. "-" names standard input or output,
// which are the fuzzer's own, alone or attached ("-f-", "-rf-", "--file=-").
bool inside_sandbox(const std::string &word) {
    const size_t slash = word.find('/');
    const bool names_a_stream =
        word == "-" || (word != "--" && word.size() >= 2 && word[0] == '-' && word.back() == '-');
    return word.find("..") == std::string::npos &&
           (slash == std::string::npos || (slash > 0 && word[0] != '-')) && !names_a_stream;
}

// Whether `text` is (the tail of) one of the arguments.
bool is_argument_text(const char *text, const std::vector<char *> &argv) {
    for (const char *arg : argv)
        if (arg != nullptr && text >= arg && text <= arg + strlen(arg)) return true;
    return false;
}

std::vector<uint8_t> read_whole(const char *path) {
    std::vector<uint8_t> bytes;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) finding("reading back a loaded file", path);
    uint8_t chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}

bool same_directory(int fd, const char *path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && S_ISDIR(opened.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// What the line names, read as make_job reads it, for the job to be held against.
cli_options named_by(int argc, char **argv) {
    cli_options options;
    parse_options(argc, argv, options);
    return options;
}

void check_job(const job &work, const cli_options &named, const std::vector<char *> &argv) {
    const int status = exit_status(work.before);
    const char *file_path = work.input_named.path;
    if (work.kind == job_kind::write_exe) {
        // Only "--exe" ends before the adapter with success: the PS-EXE written.
        if (work.exe_output.path == nullptr || status != 0)
            finding("a line goes on to write a PS-EXE without --exe or with a failure");
        struct stat read_from {};
        struct stat written_to {};
        if (stat(file_path, &read_from) == 0 && stat(work.exe_output.path, &written_to) == 0 &&
            read_from.st_dev == written_to.st_dev && read_from.st_ino == written_to.st_ino)
            finding("--exe goes on to write over its own input");
        const outcome written_out =
            write_exe({work.input.memory.get(), work.input.size}, file_path, work.exe_output);
        if (succeeded(written_out)) {
            const std::vector<uint8_t> written = read_whole(work.exe_output.path);
            if (written.size() < 2048 || memcmp(written.data(), "PS-X EXE", 8) != 0)
                finding("--exe succeeded without writing a PS-EXE");
        }
        if (argv.size() == 2) finding("an empty line was not refused");
        return;
    }
    if (work.kind == job_kind::stop) {
        if (status != 2 && status != 1)
            finding("a line stopped before the adapter with another status");
        if (argv.size() == 2 && status != 2) finding("an empty line was not refused");
        return;
    }
    if (argv.size() == 2) finding("an empty line goes on to the adapter");
    if (work.exe_output.path != nullptr) finding("--exe goes on to the adapter");
    const bool acts = work.kind == job_kind::run;
    if (!acts && !work.session.attach) finding("a plan that does nothing opens the adapter");
    if (work.link.timeout_ms < 1 || work.link.timeout_ms > LONGEST_TIMEOUT_MS)
        finding("a timeout out of range");
    if (work.link.latency_ms < 0 || work.link.latency_ms > LONGEST_LATENCY_MS)
        finding("a latency timer out of range");
    if (file_path != nullptr && !is_argument_text(file_path, argv))
        finding("the file name is no argument's text");
    if (named.pcdrv_path != nullptr && !is_argument_text(named.pcdrv_path, argv))
        finding("the served directory is no argument's text");
    if (named.console || named.pcdrv_path != nullptr) {
        const int served = work.session.directory.get();
        if (served < 0) finding("no directory to serve though -c or -p was read");
        if (!same_directory(served, named.pcdrv_path != nullptr ? named.pcdrv_path : "."))
            finding("the directory served is not the one named");
    }
    if (!acts) return;
    if (status != 0) finding("a plan that acts carries a failure");
    if (!work.reset.asked && work.op == operation::none)
        finding("a plan that acts has nothing to do");
    if (work.reset.wait_ms < 0 || work.reset.wait_ms > LONGEST_RESET_WAIT_MS)
        finding("a reset wait out of range");
    if (file_path == nullptr && (operation_reads_file(work.op) || operation_writes_file(work.op)))
        finding("an action without a file");
    if (const auto *peek = std::get_if<peek_request>(&work.what)) {
        const auto width = static_cast<uint32_t>(peek->as);
        if (peek->size < 1 || !in_console_ram(peek->address, peek->size) ||
            (width > 0 && peek->size % width != 0))
            finding("a peek outside console RAM, empty or not in whole values");
    }
    if (const auto *poke = std::get_if<poke_request>(&work.what)) {
        if (poke->writes.empty()) finding("a poke with nothing to write");
        for (const poke_write &write : poke->writes)
            if (write.bytes.empty() || !in_console_ram(write.address, write.bytes.size()))
                finding("a poke outside console RAM or empty");
    }
    if (const auto *download = std::get_if<download_request>(&work.what);
        download != nullptr && download->size < 1)
        finding("a download without a size");
    if (const auto *vram = std::get_if<vram_request>(&work.what)) {
        const vram_rect &r = vram->rect;
        if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1 || r.x + r.w > VRAM_WIDTH ||
            r.y + r.h > VRAM_HEIGHT)
            finding("a VRAM rectangle outside VRAM or empty");
    }
    if (!operation_reads_file(work.op)) return;
    struct stat info {};
    if (stat(file_path, &info) != 0 || !S_ISREG(info.st_mode))
        finding("loaded what is no regular file", file_path);
    const std::vector<uint8_t> file = read_whole(file_path);
    if (work.input.size != file.size()) finding("the input's size is not the file's", file_path);
    // What the upload would read, whether the file is held or read as it goes.
    const byte_source bytes = bytes_of(work.input);
    std::vector<uint8_t> held(file.size());
    if (!file.empty() &&
        (!read_at(bytes, 0, held.data(), static_cast<uint32_t>(held.size())) || held != file))
        finding("the input does not hold the file", file_path);
    if (work.op == operation::execute &&
        (file.size() < 2048 || memcmp(file.data(), "PS-X EXE", 8) != 0))
        finding("a file without a PS-EXE header goes to -e");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ferrule-fuzz-cli-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) finding("mkdtemp");
    sandbox = pattern;
    if (mkdir((sandbox + "/d").c_str(), 0700) != 0) finding("making the sandbox");
    put_back();
    atexit([] {
        clear_sandbox(sandbox, {"d"});
        rmdir((sandbox + "/d").c_str());
        rmdir(sandbox.c_str());
    });
    home = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Refusals and warnings are reported; they are not what is looked at.
    set_report_sink(null_sink());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words(1, "ferrule");
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty()) words.push_back(word);
    for (const std::string &w : words)
        if (!inside_sandbox(w)) return -1;

    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char *> argv;
    for (const std::string &w : words) {
        storage.push_back(std::make_unique<char[]>(w.size() + 1));
        memcpy(storage.back().get(), w.c_str(), w.size() + 1);
        argv.push_back(storage.back().get());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    if (chdir(sandbox.c_str()) != 0) finding("chdir");
    if (find_info_request(argc, argv.data()) == info_request::none) {
        const job work = make_job(argc, argv.data());
        check_job(work, named_by(argc, argv.data()), argv);
        if (work.exe_output.path != nullptr) put_back();
    }
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] != argv[i]) finding("an argument was changed");
    if (fchdir(home) != 0) finding("fchdir");
    return 0;
}
