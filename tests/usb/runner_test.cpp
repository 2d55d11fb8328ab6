// vconsole-usb-run as a wrapper: the program's status comes back, a signal that killed it
// becomes 128 + its number, and the signals that end a terminal job are passed on.
#include <gtest/gtest.h>

#include <csignal>

#include "usb/runner_run.h"

namespace {

TEST(UsbRunner, GivesBackTheProgramsStatus) {
    const std::string usage = "usage: vconsole-usb-run PROGRAM [ARGS...]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2"}, 0, "err\n"},
        {{"sh", "-c", "exit 7"}, 7, ""},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL, ""},
        {{"/nonexistent/program"},
         127,
         "vconsole-usb-run: cannot run /nonexistent/program: No such file or directory\n"},
        {{}, 125, usage}, // no program: the usage, first line shown
    };
    for (const auto &c : cases) {
        const auto run = run_runner(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(run.status, c.status) << name;
        EXPECT_EQ(run.err.substr(0, c.err.empty() ? std::string::npos : c.err.size()), c.err)
            << name;
        EXPECT_EQ(run.out, c.status == 0 ? "out\n" : "") << name;
    }
}

TEST(UsbRunner, PassesOnTheSignalsThatEndAJob) {
    const std::string script = "trap 'exit 41' INT; trap 'exit 42' TERM; trap 'exit 43' HUP; "
                               "echo ready; while :; do sleep 0.05; done";
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 41}, {SIGTERM, 42}, {SIGHUP, 43}};
    for (const auto &c : cases) {
        const auto run = run_runner({"sh", "-c", script}, {}, "ready\n", c.signal);
        EXPECT_EQ(run.out, "ready\n") << c.signal;
        EXPECT_EQ(run.status, c.status) << c.signal;
    }
}

} // namespace
