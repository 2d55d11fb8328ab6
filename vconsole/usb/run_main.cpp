// vconsole-usb-run PROGRAM [ARGS...]: runs PROGRAM (dynamically linked, unchanged) with
// an emulated FT232R adapter plugged in, whose far end is the virtual console of
// $VCONSOLE_DIR. PROGRAM reaches it through the real libftdi1 and libusb, which
// umockdev's preload library points at a testbed instead of the kernel.
#include "console.h"
#include "usbfs_device.h"

#include <umockdev.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *umockdev_preload = "libumockdev-preload.so.0";
// Present once the runner has restarted itself under the preload.
constexpr const char *preloaded_marker = "VCONSOLE_USB_RUN_PRELOADED";
// Optional: milliseconds the console takes before its answers reach the adapter.
constexpr const char *answer_delay_variable = "VCONSOLE_USB_ANSWER_DELAY_MS";
constexpr long longest_answer_delay_ms = 600000;
// Optional: "hardware" runs the chip on a modeled clock instead of waiting.
constexpr const char *timing_variable = "VCONSOLE_TIMING";

// The runner's own failures, apart from the program's statuses (as env and timeout do).
constexpr int runner_failed = 125;
constexpr int cannot_execute = 126;
constexpr int not_found = 127;

constexpr int forwarded_signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t child_pid = 0;

void forward(int signal) {
    if (child_pid > 0) kill(child_pid, signal);
}

// VCONSOLE_PRELOAD_FIRST (a sanitizer's runtime, which must come first) and umockdev's.
std::string preload_list() {
    const char *first = std::getenv("VCONSOLE_PRELOAD_FIRST");
    std::string list = first != nullptr && *first != '\0' ? std::string(first) + ":" : "";
    return list + umockdev_preload;
}

// umockdev builds the uevent that unplugs the device with libudev in this process, which
// therefore has to see the testbed's /sys as the program does.
void restart_preloaded(char **argv) {
    if (std::getenv(preloaded_marker) != nullptr) {
        unsetenv(preloaded_marker);
        return;
    }
    setenv("LD_PRELOAD", preload_list().c_str(), 1);
    setenv(preloaded_marker, "1", 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "vconsole-usb-run: cannot restart under %s: %s\n", umockdev_preload,
                 std::strerror(errno));
    std::exit(runner_failed);
}

// The variable when it is set, else the scenario's answer_delay_ms.
std::chrono::milliseconds answer_delay(const vconsole::Scenario &scenario) {
    const std::chrono::milliseconds scripted(scenario.answer_delay_ms);
    const char *text = std::getenv(answer_delay_variable);
    if (text == nullptr || *text == '\0') return scripted;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > longest_answer_delay_ms) {
        std::fprintf(stderr, "vconsole-usb-run: %s=%s is not 0 to %ld, ignored\n",
                     answer_delay_variable, text, longest_answer_delay_ms);
        return scripted;
    }
    return std::chrono::milliseconds(value);
}

vconsole::usb::Timing timing() {
    const char *text = std::getenv(timing_variable);
    if (text == nullptr || *text == '\0' || std::strcmp(text, "real") == 0)
        return vconsole::usb::Timing::real;
    if (std::strcmp(text, "hardware") == 0) return vconsole::usb::Timing::hardware;
    std::fprintf(stderr, "vconsole-usb-run: %s=%s is not hardware or real, ignored\n",
                 timing_variable, text);
    return vconsole::usb::Timing::real;
}

void say_cannot_run(const char *program, int error) {
    const std::string text =
        std::string("vconsole-usb-run: cannot run ") + program + ": " + std::strerror(error) + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

// Holds back the signals the runner passes on, in the calling thread and in every thread
// it starts afterwards (a new thread inherits the mask), until run_program lets the main
// thread take them. Returns the mask as it was, for the program.
sigset_t hold_forwarded_signals() {
    sigset_t forwarded, previous;
    sigemptyset(&forwarded);
    for (int signal : forwarded_signals)
        sigaddset(&forwarded, signal);
    pthread_sigmask(SIG_BLOCK, &forwarded, &previous);
    return previous;
}

// Runs the program until it ends, passing on the signals that would end the runner.
// `unheld` is the signal mask to run it with (hold_forwarded_signals's). Returns its exit
// status, or 128 + the signal that killed it.
int run_program(char **argv, const sigset_t &unheld) {
    const pid_t runner = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        pthread_sigmask(SIG_SETMASK, &unheld, nullptr);
        // A runner killed outright (SIGKILL) takes the program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != runner) _exit(runner_failed);
        execvp(argv[0], argv);
        const int error = errno;
        say_cannot_run(argv[0], error);
        _exit(error == ENOENT ? not_found : cannot_execute);
    }
    if (pid < 0) {
        say_cannot_run(argv[0], errno);
        return runner_failed;
    }
    child_pid = pid;
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : forwarded_signals)
        sigaction(signal, &action, nullptr);
    // Only now, and only in this thread: one that came in the meantime is passed on here.
    // umockdev's threads keep them blocked, so none is taken with its default action,
    // which would end the runner instead of the program.
    pthread_sigmask(SIG_SETMASK, &unheld, nullptr);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return runner_failed;
    child_pid = 0;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: vconsole-usb-run PROGRAM [ARGS...]\n"
                     "Runs PROGRAM with an emulated FT232R (0403:6001) whose far end is the\n"
                     "virtual console in $VCONSOLE_DIR (more adapters: the scenario's adapters "
                     "key). Optional: VCONSOLE_PRELOAD_FIRST (preloaded\n"
                     "before umockdev's library), %s, %s=hardware (a modeled\n"
                     "clock instead of waiting; the modeled time is printed at the end).\n",
                     answer_delay_variable, timing_variable);
        return runner_failed;
    }
    restart_preloaded(argv);
    // Before umockdev starts its threads (with the testbed and the adapters), so that they
    // never take a signal meant for the program.
    const sigset_t unheld = hold_forwarded_signals();
    const char *dir = std::getenv("VCONSOLE_DIR");
    vconsole::Console console(dir != nullptr ? dir : "");
    const auto delay = answer_delay(console.scenario());
    const auto clock = timing();

    UMockdevTestbed *testbed = umockdev_testbed_new();
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    setenv("UMOCKDEV_DIR", root, 1);
    g_free(root);
    setenv("LD_PRELOAD", preload_list().c_str(), 1);

    // Never destroyed: umockdev's worker thread may still bring a request the program sent
    // as it died while the testbed is being taken down, and must find the devices there.
    static auto *devices = new std::vector<std::unique_ptr<vconsole::usb::UsbfsDevice>>();
    vconsole::usb::UsbfsDevice *console_device = nullptr;
    std::string error;
    bool plugged = true;
    for (const vconsole::Plug &plug : console.plugs()) {
        devices->push_back(std::make_unique<vconsole::usb::UsbfsDevice>(
            testbed, plug, plug.console ? &console.monitor() : nullptr, clock,
            plug.console ? delay : std::chrono::milliseconds(0)));
        if (plug.console) console_device = devices->back().get();
        if (!devices->back()->plug(error)) {
            std::fprintf(stderr, "vconsole-usb-run: cannot plug in the adapter: %s\n",
                         error.c_str());
            plugged = false;
            break;
        }
    }
    const int status = plugged ? run_program(argv + 1, unheld) : runner_failed;
    for (auto &device : *devices)
        device->finish();
    g_object_unref(testbed);
    if (clock == vconsole::usb::Timing::hardware && console_device != nullptr)
        std::fprintf(stderr, "modeled time on hardware: %.3f s\n",
                     static_cast<double>(console_device->modeled_time()) / 1e9);
    return status;
}
