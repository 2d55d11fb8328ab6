#include "common/stop_signals.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/reporter.h"

namespace ferrule {

namespace {

// The timer's signal: the flag reads it once the deadline has passed.
constexpr int DEADLINE_SIGNAL = SIGALRM;
constexpr int64_t MICROSECONDS_PER_SECOND = 1000000;

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t last_record_fd = -1;
const char *volatile last_record = nullptr;
timespec last_record_start{};
volatile sig_atomic_t deadline_passed = 0;

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files a run may have at once: a download's or a capture's output, and
// room to spare. A slot is filled before it is marked taken, and marked free before it
// is filled again, so the handler never reads one half-written.
constexpr int LAST_RESORT_SLOTS = 4;
constexpr size_t LAST_RESORT_NAME_SIZE = 64;
struct last_resort_file {
    volatile sig_atomic_t taken = 0;
    int dir_fd = -1;
    char name[LAST_RESORT_NAME_SIZE] = {};
};
last_resort_file last_resort_files[LAST_RESORT_SLOTS];

// Async-signal-safe: unlinkat alone.
void remove_last_resort_files() {
    for (const last_resort_file &file : last_resort_files)
        if (file.taken != 0) unlinkat(file.dir_fd, file.name, 0);
}

void note_signal(int signal) {
    caught = signal;
}

bool start_timer(int64_t microseconds) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(microseconds / MICROSECONDS_PER_SECOND);
    timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % MICROSECONDS_PER_SECOND);
    return setitimer(ITIMER_REAL, &timer, nullptr) == 0;
}

// Digits of `value` at the end of `text`, which they fill from `end` backwards.
char *digits_before(char *end, long long value, int at_least) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
        --at_least;
    } while (value > 0 || at_least > 0);
    return end;
}

// "12.345 RECORD\n" to the log, as run/run_log.cpp times its records: from a signal
// handler, so only write() and clock_gettime(), and no allocation.
void write_last_record() {
    const int fd = last_record_fd;
    const char *record = last_record;
    if (fd < 0 || record == nullptr) return;
    // A log whose reader stopped reading must not hold the end up: the record, far below a
    // page, goes only where there is room for it now.
    pollfd room{fd, POLLOUT, 0};
    if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = (now.tv_sec - last_record_start.tv_sec) * 1000LL +
                         (now.tv_nsec - last_record_start.tv_nsec) / 1000000;
    char time_text[32];
    char *end = time_text + sizeof time_text;
    *--end = ' ';
    char *start = digits_before(end, ms % 1000, 3);
    *--start = '.';
    start = digits_before(start, ms / 1000, 1);
    size_t length = 0;
    while (record[length] != '\0')
        ++length;
    const iovec parts[] = {{start, static_cast<size_t>(time_text + sizeof time_text - start)},
                           {const_cast<char *>(record), length},
                           {const_cast<char *>("\n"), 1}};
    if (writev(fd, parts, 3) < 0) return;
}

// The first expiry stops the run as a signal does; the second, a grace period later,
// ends the process, as nothing else would.
void note_deadline(int) {
    if (deadline_passed == 0) {
        deadline_passed = 1;
        caught = DEADLINE_SIGNAL;
        start_timer(DEADLINE_GRACE_MICROSECONDS);
        return;
    }
    remove_last_resort_files();
    report_last_words("ferrule: --max-time ran out and the run did not end in order; "
                      "ending it now\n");
    write_last_record();
    _exit(TIMED_OUT_STATUS);
}

} // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : STOP_SIGNALS)
        sigaction(signal, &action, nullptr);
}

void stop_signal_set(sigset_t &set) {
    sigemptyset(&set);
    for (int signal : STOP_SIGNALS)
        sigaddset(&set, signal);
    // The deadline stops a run as they do, so a wait must wake for it too.
    sigaddset(&set, DEADLINE_SIGNAL);
}

void ignore_broken_pipe() {
    signal(SIGPIPE, SIG_IGN);
}

const volatile sig_atomic_t *stop_signal_flag() {
    return &caught;
}

void arm_deadline(int64_t microseconds) {
    // No SA_RESTART: a wait in progress (the pause after a reset, a blocked write) is
    // cut short so that the flag is seen.
    struct sigaction action {};
    action.sa_handler = note_deadline;
    sigemptyset(&action.sa_mask);
    sigaction(DEADLINE_SIGNAL, &action, nullptr);
    start_timer(microseconds);
}

bool deadline_reached() {
    return deadline_passed != 0;
}

void keep_last_record(int fd, const char *record) {
    last_record_fd = -1;
    clock_gettime(CLOCK_MONOTONIC, &last_record_start);
    last_record = record;
    last_record_fd = fd;
}

int remove_at_last_resort(int dir_fd, const char *name) {
    const size_t length = strlen(name);
    if (length >= LAST_RESORT_NAME_SIZE) return -1;
    for (int slot = 0; slot < LAST_RESORT_SLOTS; ++slot) {
        last_resort_file &file = last_resort_files[slot];
        if (file.taken != 0) continue;
        file.dir_fd = dir_fd;
        memcpy(file.name, name, length + 1);
        file.taken = 1;
        return slot;
    }
    return -1;
}

void forget_at_last_resort(int slot) {
    if (slot >= 0 && slot < LAST_RESORT_SLOTS) last_resort_files[slot].taken = 0;
}

bool stopped_in_call(int error_code) {
    return error_code == EINTR && caught != 0;
}

bool no_stop_yet() {
    if (caught == 0) return true;
    errno = EINTR;
    return false;
}

outcome stopped_by(int signal) {
    if (signal == DEADLINE_SIGNAL && deadline_passed != 0) return {outcome_kind::timed_out};
    return {outcome_kind::interrupted, signal};
}

} // namespace ferrule
