// The console loop and the PCDRV file server against a console program whose
// every choice comes from the fuzz input: text, requests with any code and
// fields, names from a list of good and hostile ones or made of raw bytes, data
// of any length, and on the link damaged frames, short frames, damaged blocks,
// wrong CRC bytes, stalls and silence (scripted_console.h).
//
// What the server answers is checked against the files themselves, not against
// a second copy of its rules: each open's handle is the lowest free slot and its
// descriptor really lies inside the served directory as the kernel resolves it
// (/proc/self/fd), the path the name means where there is no doubt about it; a
// plain name is not refused; a read sends the file's bytes at the position the
// console's own requests put it, then zeros, and replies their count; a write
// puts the console's bytes there; a seek replies where its origin and offset lead, or
// 0xFFFFFFFF where the reply cannot carry that. A data phase the console stops in is
// dropped, and what no block confirmed is then printed as text.
// Text reaches standard output as it was sent. Nothing appears beside the served
// directory, and no file stays open once the session ends.
//
// The served directory lives in memory (/dev/shm, or /tmp when it is missing) and is
// put back as it was after every input.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console_loop.h"
#include "console/pcdrv.h"
#include "link/command_frame.h"
#include "link/protocol.h"
#include "scripted_console.h"

using namespace ferrule;

namespace {

// Files the console writes may not grow past this: a seek far out and a write there
// fails, as on a full disk.
constexpr uint64_t FILE_SIZE_LIMIT = 1 << 20;
// Longest read or write a request asks for: three blocks and a bit.
constexpr uint32_t LONGEST_TRANSFER = 3 * BLOCK_SIZE + 200;

std::string sandbox; // real path
std::string served;  // real path of the served directory inside it

const std::vector<uint8_t> IN_TXT = pattern_bytes(300, 1);
const std::vector<uint8_t> DEEP_BIN = pattern_bytes(2500, 2);

// Names the console may send. `path` is where a successful open must lead, when
// that is beyond doubt; `plain` names are never refused (a slot being free), an
// existing file for any open, a new one for a create or an open for writing.
struct known_name {
    const char *name;
    const char *path;
    enum { EXISTS, NEW, OTHER } plain;
};
constexpr known_name NAMES[] = {
    {"in.txt", "in.txt", known_name::EXISTS},
    {"sub\\deep.bin", "sub/deep.bin", known_name::EXISTS},
    {"sub/deep.bin", "sub/deep.bin", known_name::EXISTS},
    {"new.txt", "new.txt", known_name::NEW},
    {"sub\\new.bin", "sub/new.bin", known_name::NEW},
    {"self\\in.txt", "in.txt", known_name::OTHER},
    {"self/self/new.txt", "new.txt", known_name::OTHER},
    {"../outside.txt", nullptr, known_name::OTHER},
    {"..\\outside.txt", nullptr, known_name::OTHER},
    {"sub\\..\\..\\outside.txt", nullptr, known_name::OTHER},
    {"self/../outside.txt", nullptr, known_name::OTHER},
    {"/etc/passwd", nullptr, known_name::OTHER},
    {"\\in.txt", nullptr, known_name::OTHER},
    {"fifo", nullptr, known_name::OTHER},
    {"sub", nullptr, known_name::OTHER},
    {".", nullptr, known_name::OTHER},
    {"", nullptr, known_name::OTHER},
    {"in.txt/", nullptr, known_name::OTHER},
    {"sub/../in.txt", nullptr, known_name::OTHER},
};

struct open_file {
    int fd; // the target's own, read-only, on the same file
    bool readable, writable;
    uint64_t position;
};

// A served file an input opened: its real path, once, and whether any open of it
// could change it.
struct opened_file {
    std::string path;
    bool changeable;
};

// One input's session.
struct session {
    choices &input;
    scripted_console &console;
    pcdrv_server &server;
    volatile sig_atomic_t &stop;
    bool whole_blocks;
    std::array<std::optional<open_file>, FILE_TABLE_SLOTS> files{};
    std::string text;                // what the console printed
    std::vector<opened_file> opened; // what to put back after the input
    bool dropped = false;            // a data phase was dropped: the session ends
};

phase_rules server_rules(const session &s) {
    return {-1, false, s.whole_blocks, false, true};
}

uint64_t file_size(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) finding("fstat", strerror(errno));
    return static_cast<uint64_t>(info.st_size);
}

std::vector<uint8_t> file_bytes(int fd, uint64_t at, size_t count) {
    std::vector<uint8_t> bytes(count);
    if (count > 0 &&
        pread(fd, bytes.data(), count, static_cast<off_t>(at)) != static_cast<ssize_t>(count))
        finding("reading a served file back", strerror(errno));
    return bytes;
}

std::optional<uint32_t> lowest_free(const session &s) {
    for (uint32_t h = FIRST_FILE_HANDLE; h < FILE_TABLE_SLOTS; ++h)
        if (!s.files[h]) return h;
    return std::nullopt;
}

void forget(session &s, uint32_t handle) {
    close(s.files[handle]->fd);
    s.files[handle].reset();
}

open_file *good_handle(session &s, uint32_t handle) {
    return handle < FILE_TABLE_SLOTS && s.files[handle] ? &*s.files[handle] : nullptr;
}

// The server's table holds a file exactly where the console was given a handle.
void check_slots(const session &s) {
    for (size_t h = 0; h < FILE_TABLE_SLOTS; ++h)
        if ((s.server.file_table[h].stream != nullptr) != s.files[h].has_value())
            finding("the file table disagrees with the handles the console holds");
}

std::string real_path_of(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX + 1];
    const ssize_t size = readlink(link.c_str(), target, PATH_MAX);
    if (size < 0) finding("readlink", strerror(errno));
    return std::string(target, static_cast<size_t>(size));
}

struct name_sent {
    std::vector<uint8_t> bytes;
    const known_name *known; // null for raw bytes or a length that cuts the name
    bool unterminated;       // no 0 byte within the length: never to be opened
};

name_sent choose_name(choices &input) {
    const uint8_t how = input.byte();
    if (how < 0xC0) {
        const known_name &known = NAMES[how % std::size(NAMES)];
        std::vector<uint8_t> bytes(known.name, known.name + strlen(known.name) + 1);
        const uint8_t cut = input.byte();
        if (cut < 0xF0) return {bytes, &known, false};
        bytes.pop_back(); // the length leaves out the 0 byte
        return {bytes, nullptr, true};
    }
    if (how < 0xF8) {
        std::vector<uint8_t> bytes(input.byte() % 48);
        for (uint8_t &b : bytes)
            b = input.byte();
        return {bytes, nullptr, false};
    }
    // Longer than any path: several blocks of 'a', then the 0 byte.
    std::vector<uint8_t> bytes(PATH_MAX - 8 + input.number(2) % (BLOCK_SIZE + 64), 'a');
    bytes.back() = 0;
    return {bytes, nullptr, false};
}

// How many bytes a read or write asks for. Mostly few, where the requests' own paths
// lie: every byte moved costs a CRC-8 on each side and a read-back, and lengths drawn
// evenly up to three blocks held long inputs to a few hundred a second. A block's
// edges, and any length up to three blocks and more, come now and then.
uint32_t choose_length(choices &input) {
    const uint8_t how = input.byte();
    if (how < 0xD0) return how;
    if (how < 0xF0) { // one, two or three blocks, give or take two bytes
        const uint32_t blocks = 1 + (how - 0xD0) % 3u;
        return blocks * BLOCK_SIZE - 2 + input.byte() % 5u;
    }
    return input.number(2) % (LONGEST_TRANSFER + 1);
}

uint32_t choose_handle(choices &input) {
    const uint8_t how = input.byte();
    return how < 0xF0 ? how % (FILE_TABLE_SLOTS + 2) : input.number(4);
}

void check_open(session &s, uint8_t code, uint32_t access, const name_sent &name,
                const uint8_t *reply) {
    const uint32_t handle = get_be32(reply);
    const std::optional<uint32_t> lowest = lowest_free(s);
    const bool creates = code == PCDRV_CREATE || access == 1;
    if (handle == PCDRV_FAILED) {
        const bool plain =
            name.known != nullptr && (name.known->plain == known_name::EXISTS ||
                                      (name.known->plain == known_name::NEW && creates));
        if (plain && lowest) finding("a plain name was refused", name.known->name);
        return;
    }
    if (name.unterminated) finding("a name with no 0 byte was opened");
    if (!lowest || handle != *lowest) finding("the handle given is not the lowest free slot");
    FILE *stream = s.server.file_table[handle].stream;
    if (stream == nullptr) finding("the handle given holds no file");
    const int fd = fileno(stream);
    const std::string path = real_path_of(fd);
    if (path.compare(0, served.size() + 1, served + "/") != 0)
        finding("a file opened outside the served directory:", path.c_str());
    if (name.known != nullptr && name.known->path != nullptr &&
        path != served + "/" + name.known->path)
        finding("a name opened another file:", path.c_str());
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        finding("opened what is no regular file", path.c_str());
    if (creates && info.st_size != 0) finding("a create or an open for writing kept old bytes");
    const bool readable = code == PCDRV_CREATE || access != 1;
    const bool writable = code == PCDRV_CREATE || access != 0;
    // The server's descriptor may be write-only: the file is read back through another.
    const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0) finding("reopening a served file", strerror(errno));
    s.files[handle] = open_file{own, readable, writable, 0};
    const auto known = std::find_if(s.opened.begin(), s.opened.end(),
                                    [&](const opened_file &f) { return f.path == path; });
    if (known == s.opened.end())
        s.opened.push_back({path, writable});
    else
        known->changeable = known->changeable || writable;
}

void expect_reply(session &s, uint32_t reply, std::function<void(const uint8_t *)> after = {}) {
    s.console.host_sends(be32_bytes(reply));
    s.console.script.back().on_sent = std::move(after);
}

// The console stopped in a data phase: the host drops the request and reads what no block
// confirmed again as the console's text, every byte of it, an escape byte too: no request
// is ever taken from a dropped phase's bytes. The session ends there, at the host's next
// read of the link: what the server makes of a console that goes on after a dropped phase
// is for the tests of the binary.
void phase_dropped(session &s, const phase_outcome &phase) {
    s.dropped = true;
    const size_t kept = std::min<size_t>(phase.unconfirmed.size(), REREAD_CAPACITY);
    s.text.append(phase.unconfirmed.end() - static_cast<long>(kept), phase.unconfirmed.end());
}

void request_read(session &s, uint32_t handle, uint32_t length) {
    open_file *file = good_handle(s, handle);
    if (file == nullptr) return expect_reply(s, PCDRV_FAILED); // no data phase
    const uint64_t size = file_size(file->fd);
    const uint64_t available = size > file->position ? size - file->position : 0;
    const auto count =
        static_cast<uint32_t>(file->readable ? std::min<uint64_t>(length, available) : 0);
    std::vector<uint8_t> data = file_bytes(file->fd, file->position, count);
    data.resize(length, 0);
    const phase_outcome phase = host_sends_blocks(s.console, s.input, data, server_rules(s));
    if (!phase.completes) {
        // Unanswered, the read did not happen for the console: the file stays where it was.
        return phase_dropped(s, phase);
    }
    file->position += count;
    expect_reply(s, count);
}

void request_write(session &s, uint32_t handle, uint32_t length) {
    const std::vector<uint8_t> data = pattern_bytes(length, s.input.byte());
    const phase_outcome phase = console_sends_blocks(s.console, s.input, data, server_rules(s));
    if (!phase.completes) phase_dropped(s, phase);
    open_file *file = good_handle(s, handle);
    if (file == nullptr) {
        if (phase.completes) expect_reply(s, PCDRV_FAILED);
        return;
    }
    const uint64_t at = file->position;
    const uint64_t room = at < FILE_SIZE_LIMIT ? FILE_SIZE_LIMIT - at : 0;
    const auto count =
        static_cast<uint32_t>(file->writable ? std::min<uint64_t>(phase.received.size(), room) : 0);
    file->position += count;
    if (!phase.completes) return;
    const int fd = file->fd;
    const std::vector<uint8_t> taken(phase.received.begin(), phase.received.begin() + count);
    expect_reply(s, count, [fd, at, taken](const uint8_t *) {
        if (file_bytes(fd, at, taken.size()) != taken)
            finding("a write did not put the console's bytes in the file");
    });
}

void request_seek(session &s, uint32_t origin_and_handle, uint32_t offset) {
    open_file *file = good_handle(s, origin_and_handle & 0xFFFFFF);
    if (file == nullptr) return expect_reply(s, PCDRV_FAILED);
    const uint32_t origin = origin_and_handle >> 24;
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? static_cast<int64_t>(file->position)
                                       : static_cast<int64_t>(file_size(file->fd));
    const int64_t target = base + static_cast<int32_t>(offset);
    // A position the reply cannot carry (0xFFFFFFFF is the failure answer) is refused.
    if (target < 0 || target >= int64_t{PCDRV_FAILED}) return expect_reply(s, PCDRV_FAILED);
    file->position = static_cast<uint64_t>(target);
    expect_reply(s, static_cast<uint32_t>(target));
}

void request(session &s, uint8_t code) {
    uint32_t first = 0;
    uint32_t second = 0;
    switch (code) {
    case PCDRV_CLOSE:
        first = choose_handle(s.input);
        break;
    case PCDRV_READ:
    case PCDRV_WRITE:
        first = choose_handle(s.input);
        second = choose_length(s.input);
        break;
    case PCDRV_SEEK: {
        const uint8_t origin = s.input.byte();
        first = (uint32_t{origin < 0xF0 ? static_cast<uint8_t>(origin % 3) : origin} << 24) |
                choose_handle(s.input);
        if (s.input.byte() >= 0xF0) first ^= uint32_t{s.input.byte()} << 4; // bits 4 to 23
        second = s.input.number(4);
        break;
    }
    case PCDRV_CREATE:
    case PCDRV_OPEN:
        break; // chosen with the name, below
    default:
        first = s.input.number(4);
        second = s.input.number(4);
    }
    // Create and open choose their fields with the name; the frame carries them.
    uint32_t access = 0;
    name_sent name{};
    if (code == PCDRV_CREATE || code == PCDRV_OPEN) {
        const uint8_t way = s.input.byte();
        access = way < 0xF0 ? way % 3 : s.input.number(4);
        name = choose_name(s.input);
        first = access;
        second = static_cast<uint32_t>(name.bytes.size());
    }

    std::vector<uint8_t> frame = frame_bytes(code, first, second);
    const uint8_t fate = s.input.byte();
    s.console.console_sends({PCDRV_ESCAPE});
    if (fate >= 0xE0 && fate < 0xF0) {
        frame[9] ^= static_cast<uint8_t>((fate & 0x0F) | 1);
        s.console.console_sends(frame, 1 + fate % 4);
        s.console.host_sends({REPLY_BAD});
        return;
    }
    if (fate >= 0xF0 && fate < 0xFA) { // short: the rest never comes
        frame.resize(fate - 0xF0);
        s.console.console_sends(frame);
        s.console.quiet(EMPTY_READS_TO_GIVE_UP);
        // The escape byte and what came after it are the text they were.
        s.text += static_cast<char>(PCDRV_ESCAPE);
        s.text.append(frame.begin(), frame.end());
        return;
    }
    s.console.quiet((fate >> 4) & 3);
    s.console.console_sends(frame, fate & 0x0F);
    s.console.host_sends({REPLY_GOOD});

    switch (code) {
    case PCDRV_INIT:
        return expect_reply(s, 0);
    case PCDRV_CREATE:
    case PCDRV_OPEN: {
        const phase_outcome phase =
            console_sends_blocks(s.console, s.input, name.bytes, server_rules(s));
        if (!phase.completes) return phase_dropped(s, phase);
        if (phase.received != name.bytes) name.known = nullptr; // damage the CRC did not catch
        name.unterminated =
            std::find(phase.received.begin(), phase.received.end(), 0) == phase.received.end();
        segment reply{segment::HOST_SENDS, std::vector<uint8_t>(4)};
        reply.any_bytes = true;
        session *const at = &s;
        reply.on_sent = [at, code, access, name](const uint8_t *bytes) {
            check_open(*at, code, access, name, bytes);
        };
        s.console.script.push_back(std::move(reply));
        return;
    }
    case PCDRV_CLOSE: {
        const bool good = good_handle(s, first) != nullptr;
        if (good) forget(s, first);
        return expect_reply(s, good ? 0 : PCDRV_FAILED);
    }
    case PCDRV_READ:
        return request_read(s, first, second);
    case PCDRV_WRITE:
        return request_write(s, first, second);
    case PCDRV_SEEK:
        return request_seek(s, first, second);
    default:
        return expect_reply(s, PCDRV_FAILED);
    }
}

constexpr uint8_t CODES[] = {PCDRV_INIT, PCDRV_CREATE, PCDRV_OPEN, PCDRV_CLOSE,
                             PCDRV_READ, PCDRV_WRITE,  PCDRV_SEEK};

// The console program's next move; false once the input is used up.
bool next_step(session &s) {
    check_slots(s);
    if (s.input.exhausted() || s.dropped) {
        s.stop = SIGINT; // the user's Ctrl+C ends the session
        return false;
    }
    const uint8_t what = s.input.byte();
    if (what < 0x30) {
        std::vector<uint8_t> text(1 + what % 24);
        for (uint8_t &b : text) {
            b = s.input.byte();
            if (b == PCDRV_ESCAPE) b = '.'; // the console never prints the escape byte
        }
        s.text.append(text.begin(), text.end());
        s.console.console_sends(text);
    } else if (what < 0x38) {
        s.console.quiet(what % 8); // idle: the loop polls on
    } else if (what < 0xF0) {
        request(s, CODES[what % std::size(CODES)]);
    } else {
        request(s, s.input.byte()); // any code at all
    }
    return true;
}

std::string make_sandbox() {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ferrule-fuzz-pcdrv-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) finding("mkdtemp", strerror(errno));
    char resolved[PATH_MAX];
    if (realpath(pattern.c_str(), resolved) == nullptr) finding("realpath", strerror(errno));
    return resolved;
}

void put_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0)
        finding("writing the served files", path.c_str());
}

// Removes what the console created from `dir`, keeping `kept`.
void sweep(const std::string &dir, std::initializer_list<const char *> kept) {
    DIR *listing = opendir(dir.c_str());
    if (listing == nullptr) finding("a directory is gone:", dir.c_str());
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        bool keep = name == "." || name == "..";
        for (const char *k : kept)
            keep = keep || name == k;
        if (!keep && unlink((dir + "/" + name).c_str()) != 0)
            finding("cannot remove", name.c_str());
    }
    closedir(listing);
}

void check_outside() {
    DIR *listing = opendir(sandbox.c_str());
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "served" && name != "outside.txt")
            finding("created outside the served directory:", name.c_str());
    }
    closedir(listing);
}

void restore_served() {
    sweep(served, {"in.txt", "sub", "self", "fifo"});
    sweep(served + "/sub", {"deep.bin"});
    put_file(served + "/in.txt", IN_TXT);
    put_file(served + "/sub/deep.bin", DEEP_BIN);
}

// A served file as it was, unless it may have changed: opened for writing, or no
// longer its own size (an open that should only read, truncating it).
void restore(const std::string &path, const std::vector<uint8_t> &bytes, bool changeable) {
    struct stat info {};
    if (changeable || stat(path.c_str(), &info) != 0 ||
        static_cast<size_t>(info.st_size) != bytes.size())
        put_file(path, bytes);
}

// Puts back the files an input opened, which are all it can have created or
// changed; now and then the whole directory is swept and its surroundings looked at.
void put_back(const std::vector<opened_file> &opened) {
    static unsigned inputs = 0;
    if (++inputs % 256 == 0) {
        check_outside();
        return restore_served();
    }
    for (const auto &[path, changeable] : opened) {
        if (path == served + "/in.txt")
            restore(path, IN_TXT, changeable);
        else if (path == served + "/sub/deep.bin")
            restore(path, DEEP_BIN, changeable);
        else if (unlink(path.c_str()) != 0 && errno != ENOENT)
            finding("cannot remove", path.c_str());
    }
}

void remove_sandbox() {
    sweep(served + "/sub", {});
    rmdir((served + "/sub").c_str());
    sweep(served, {});
    rmdir(served.c_str());
    sweep(sandbox, {});
    rmdir(sandbox.c_str());
}

int lowest_fd() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    sandbox = make_sandbox();
    served = sandbox + "/served";
    if (mkdir(served.c_str(), 0700) != 0 || mkdir((served + "/sub").c_str(), 0700) != 0 ||
        symlink(".", (served + "/self").c_str()) != 0 ||
        mkfifo((served + "/fifo").c_str(), 0600) != 0)
        finding("making the served directory", strerror(errno));
    put_file(sandbox + "/outside.txt", pattern_bytes(64, 3));
    restore_served();
    atexit(remove_sandbox);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{FILE_SIZE_LIMIT, FILE_SIZE_LIMIT};
    setrlimit(RLIMIT_FSIZE, &bound);
    capture_reports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int lowest_free_fd = lowest_fd();
    clear_reports();
    choices input(data, size);
    scripted_console console;
    volatile sig_atomic_t stop = 0;
    adapter_double port{console};
    link_context link{port};
    link.latency_ms = LATENCY_MS;
    link.timeout_ms = TIMEOUT_MS;
    link.cancel = &stop;
    link.writes = (input.byte() & 1) != 0 ? block_writes::whole : block_writes::pieces;
    std::vector<opened_file> opened;
    {
        pcdrv_server server;
        if (!pcdrv_serve_directory(server, served.c_str())) finding("serve", strerror(errno));
        session s{input, console, server, stop, link.writes == block_writes::whole, {}, {}, {}};
        console.refill = [&s] { return next_step(s); };
        line_patterns patterns;
        session_watch watch{patterns};
        const outcome end = console_loop(link, server, watch);
        if (end.kind != outcome_kind::interrupted || end.signal != SIGINT)
            finding("the session ended before the user stopped it");
        if (!console.finished()) finding("the host left the console's conversation unfinished");
        if (printed() != s.text) finding("the console's text was not printed as it came");
        check_slots(s);
        for (uint32_t h = 0; h < FILE_TABLE_SLOTS; ++h)
            if (s.files[h]) forget(s, h);
        opened = std::move(s.opened);
    }
    if (lowest_fd() != lowest_free_fd) finding("a file stayed open after the session");
    put_back(opened);
    return 0;
}
