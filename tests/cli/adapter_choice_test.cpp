// Several 0403:6001 adapters on one machine: --list, and the one a run opens, named
// with --adapter or FERRULE_ADAPTER. The emulated adapters differ by serial number and
// place; the console answers behind one of them, nothing behind the others.
#include <gtest/gtest.h>

#include "cli/cli_test_util.h"

namespace {

// Listed in this order: VC000001 on bus 2 as device 3, VC000002 on bus 1 as device 2.
const std::string TWO_ADAPTERS = "adapters VC000001 VC000002\n";
const std::string LISTED_FIRST = "Bus 002 Device 003, serial \"VC000001\", \"FT232R USB UART\"";
const std::string LISTED_SECOND = "Bus 001 Device 002, serial \"VC000002\", \"FT232R USB UART\"";

run_result run_through(const transport &via, const std::vector<std::string> &args,
                       const console_dir &console, std::vector<std::string> environment = {}) {
    run_options options;
    options.through_usb = via.usb;
    options.timeout = std::chrono::seconds(60);
    options.environment = std::move(environment);
    return run_ferrule(args, console, options);
}

// The adapter calls in the wire log but the context's new and free: the console's own,
// and those on an adapter with nothing behind it, logged "other BUS:DEVICE ...".
std::vector<std::string> device_ops(const console_dir &console) {
    std::vector<std::string> ops;
    for (const auto &op : adapter_ops(console))
        if (op != "new" && op != "free") ops.push_back(op);
    return ops;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool wire_touched(const console_dir &console) {
    for (const auto &call : parse_wire_log(console.read_text("wire.log")))
        if (call.op != "new" && call.op != "free") return true;
    return false;
}

const std::vector<std::string> RESET_ON_THE_CONSOLE = {"open", "flush", "close", "open", "close"};

TEST(AdapterChoice, ListShowsEveryAdapter) {
    const struct {
        std::string scenario;
        std::vector<std::string> args;
        std::string out, err;
        int status;
    } cases[] = {
        {"",
         {"--list"},
         "0: Bus 001 Device 002, serial \"VC000001\", \"FT232R USB UART\"\n",
         "",
         0},
        {TWO_ADAPTERS, {"--list"}, "0: " + LISTED_FIRST + "\n1: " + LISTED_SECOND + "\n", "", 0},
        // Anywhere on the line, and nothing else on it is acted on.
        {TWO_ADAPTERS,
         {"-r", "--list", "--adapter", "9"},
         "0: " + LISTED_FIRST + "\n1: " + LISTED_SECOND + "\n",
         "",
         0},
        {"adapter absent\n", {"--list"}, "", "No 0403:6001 adapter is plugged in.\n", 1},
        // Not ours to open: the strings cannot be read, and the list says why.
        {"open_fails 1 -4\n",
         {"--list"},
         "0: Bus 001 Device 002, serial unreadable, description unreadable (no permission to "
         "open it)\n",
         no_permission_text(),
         0},
        // The console's adapter unplugged, the other still there.
        {TWO_ADAPTERS + "adapter absent\n", {"--list"}, "0: " + LISTED_SECOND + "\n", "", 0},
    };
    for (const auto &via : TRANSPORTS) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(via.name) + ": " + c.scenario);
            console_dir console;
            console.scenario(c.scenario);
            const auto run = run_through(via, c.args, console);
            EXPECT_EQ(run.out, banner() + c.out);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.status, c.status);
            EXPECT_FALSE(wire_touched(console));
        }
    }
}

// The console answers behind the second adapter listed: a reset that reaches it went
// through the adapter named, and so did the reopen that follows it.
TEST(AdapterChoice, TheAdapterNamedIsOpenedAndReopenedAfterTheReset) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> environment;
    } cases[] = {
        {{"-r", "--adapter", "VC000002"}, {}},
        {{"-r", "--adapter", "1:2"}, {}},
        {{"-r", "--adapter=001:002"}, {}},
        {{"-r", "--adapter", "1"}, {}},
        {{"-r"}, {"FERRULE_ADAPTER=VC000002"}},
        {{"-r"}, {"FERRULE_ADAPTER=1:2"}},
        // --adapter wins over the environment, even over an ID there that is wrong.
        {{"-r", "--adapter", "VC000002"}, {"FERRULE_ADAPTER=VC000001"}},
        {{"-r", "--adapter", "VC000002"}, {"FERRULE_ADAPTER=1:"}},
        // An empty variable is no choice; the later --adapter counts.
        {{"--adapter", "VC000001", "-r", "--adapter", "VC000002"}, {"FERRULE_ADAPTER="}},
    };
    for (const auto &via : TRANSPORTS) {
        for (const auto &c : cases) {
            std::string trace = via.name;
            for (const auto &word : c.environment)
                trace += " " + word;
            for (const auto &word : c.args)
                trace += " " + word;
            SCOPED_TRACE(trace);
            console_dir console;
            console.scenario(TWO_ADAPTERS + "console_behind VC000002\n");
            const auto run = run_through(via, c.args, console, c.environment);
            EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(device_ops(console), RESET_ON_THE_CONSOLE);
            EXPECT_NE(console.read_text("events.log").find("restart"), std::string::npos);
        }
    }
}

TEST(AdapterChoice, WithoutAChoiceTheFirstIsTakenAndSaidSo) {
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        console.scenario(TWO_ADAPTERS);
        const auto run = run_through(via, {"-r"}, console);
        EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n");
        EXPECT_EQ(run.err, "ferrule: 2 adapters are plugged in; using the first, " + LISTED_FIRST +
                               "\nferrule: choose one with --adapter SERIAL, BUS:DEVICE or INDEX, "
                               "or in FERRULE_ADAPTER; --list shows them\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(device_ops(console), RESET_ON_THE_CONSOLE);
    }
}

// Behind the adapter used there is nothing to answer: the reset frame goes out on it,
// once, as the console's silence has used up the read timeout, and the console's adapter
// is never touched. "USB error." says which adapter was used, what else is plugged in and
// how to name another.
TEST(AdapterChoice, TheOtherAdapterIsReallyTheOneUsed) {
    const std::string unanswered =
        "\nUSB error.\nThe console did not answer behind adapter 0: " + LISTED_FIRST +
        "\nAlso plugged in:\n  1: " + LISTED_SECOND +
        "\nIf the console is behind another, name it with --adapter SERIAL, BUS:DEVICE or "
        "INDEX.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-r", "--adapter", "VC000001", "--timeout", "200"}, ""},
        // The first, taken when none is named.
        {{"-r", "--timeout", "200"},
         "ferrule: 2 adapters are plugged in; using the first, " + LISTED_FIRST +
             "\nferrule: choose one with --adapter SERIAL, BUS:DEVICE or INDEX, or in "
             "FERRULE_ADAPTER; --list shows them\n"},
    };
    for (const auto &via : TRANSPORTS) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(via.name) + " " + c.args[1]);
            console_dir console;
            console.scenario(TWO_ADAPTERS + "console_behind VC000002\n");
            const auto run = run_through(via, c.args, console);
            EXPECT_EQ(run.out, banner() + "Resetting the PS1...\n" + unanswered);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.status, 1);
            int resets = 0;
            for (const auto &line : split_lines(console.read_text("wire.log"))) {
                EXPECT_EQ(line.rfind("other 2:3 ", 0) == 0 || line == "new" || line == "free", true)
                    << line;
                if (line == "other 2:3 write 10 10 5200000000000000009b") ++resets;
            }
            EXPECT_EQ(resets, 1);
        }
    }
}

// An ID that names no adapter, or more than one: what is there is listed, nothing is
// opened and nothing sent.
TEST(AdapterChoice, ASpecThatMatchesNothingListsWhatIsThere) {
    const std::string listed = "  0: " + LISTED_FIRST + "\n  1: " + LISTED_SECOND + "\n";
    const struct {
        std::string scenario;
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string err;
    } cases[] = {
        {TWO_ADAPTERS,
         {"-r", "--adapter", "VC000009"},
         {},
         "No adapter matches --adapter 'VC000009'. Plugged in:\n" + listed},
        // Bus and device the wrong way round; a serial's prefix; an index past the end.
        {TWO_ADAPTERS,
         {"-r", "--adapter", "2:1"},
         {},
         "No adapter matches --adapter '2:1'. Plugged in:\n" + listed},
        {TWO_ADAPTERS,
         {"-r", "--adapter", "VC00000"},
         {},
         "No adapter matches --adapter 'VC00000'. Plugged in:\n" + listed},
        {TWO_ADAPTERS,
         {"-r", "--adapter", "2"},
         {},
         "No adapter matches --adapter '2'. Plugged in:\n" + listed},
        {TWO_ADAPTERS,
         {"-r"},
         {"FERRULE_ADAPTER=vc000001"},
         "No adapter matches FERRULE_ADAPTER 'vc000001'. Plugged in:\n" + listed},
        {"adapters VC000001 VC000001\n",
         {"-r", "--adapter", "VC000001"},
         {},
         "More than one adapter matches --adapter 'VC000001'; name one by BUS:DEVICE or "
         "INDEX:\n  0: " +
             LISTED_FIRST +
             "\n  1: Bus 001 Device 002, serial \"VC000001\", \"FT232R USB UART\"\n"},
        {"adapter absent\n",
         {"-r", "--adapter", "0"},
         {},
         "No adapter matches --adapter '0': no 0403:6001 adapter is plugged in.\n"},
    };
    for (const auto &via : TRANSPORTS) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(via.name) + ": " + c.err);
            console_dir console;
            console.scenario(c.scenario);
            const auto run = run_through(via, c.args, console, c.environment);
            EXPECT_EQ(run.out, banner());
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.status, 1);
            EXPECT_FALSE(wire_touched(console));
        }
    }
}

// An ID that can name no adapter is refused with the command line, before any USB call,
// and even after -c: attaching to another adapter would take it from whoever uses it.
TEST(AdapterChoice, AMalformedSpecIsRefused) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        std::string out;
    } cases[] = {
        {{"-r", "--adapter", ""}, {}, "Wrong adapter ''\n" + usage_text()},
        {{"-r", "--adapter", "1:"}, {}, "Wrong adapter '1:'\n" + usage_text()},
        {{"-r", "--adapter", ":2"}, {}, "Wrong adapter ':2'\n" + usage_text()},
        {{"-r", "--adapter", "1:2:3"}, {}, "Wrong adapter '1:2:3'\n" + usage_text()},
        {{"-r", "--adapter", "0:2"}, {}, "Wrong adapter '0:2'\n" + usage_text()},
        {{"-r", "--adapter", "1:128"}, {}, "Wrong adapter '1:128'\n" + usage_text()},
        {{"-r", "--adapter", "256:2"}, {}, "Wrong adapter '256:2'\n" + usage_text()},
        {{"-r", "--adapter=1:x"}, {}, "Wrong adapter '1:x'\n" + usage_text()},
        {{"-r", "--adapter", "+1:2"}, {}, "Wrong adapter '+1:2'\n" + usage_text()},
        {{"-c", "--adapter", "1:"}, {}, "Wrong adapter '1:'\n" + usage_text()},
        {{"-r", "--adapter"}, {}, "Option --adapter needs a value after it\n" + usage_text()},
        {{"-r"}, {"FERRULE_ADAPTER=1:"}, "Wrong adapter '1:' in FERRULE_ADAPTER\n"},
        {{"-c"}, {"FERRULE_ADAPTER=x:2"}, "Wrong adapter 'x:2' in FERRULE_ADAPTER\n"},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const auto &word : c.environment)
            trace += word + " ";
        for (const auto &word : c.args)
            trace += word + " ";
        SCOPED_TRACE(trace);
        console_dir console;
        console.scenario(TWO_ADAPTERS);
        run_options options;
        options.environment = c.environment;
        const auto run = run_ferrule(c.args, console, options);
        EXPECT_EQ(run.out, banner() + c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(adapter_ops(console).empty());
    }
}

// Serial numbers come from the device, IDs from the user: neither reaches the terminal
// with its control characters.
TEST(AdapterChoice, TextFromTheDeviceIsEscaped) {
    const std::string hostile = "adapters \"\\x1b]0;owned\\x07\\\\\\\"\" VC000002 \"\"\n";
    const std::string listed =
        "0: Bus 003 Device 004, serial \"\\x1B]0;owned\\x07\\\\\\\"\", \"FT232R USB UART\"\n"
        "1: Bus 002 Device 003, serial \"VC000002\", \"FT232R USB UART\"\n"
        // No serial number at all: its read fails.
        "2: Bus 001 Device 002, serial unreadable, \"FT232R USB UART\"\n";
    for (const auto &via : TRANSPORTS) {
        SCOPED_TRACE(via.name);
        console_dir console;
        console.scenario(hostile);
        auto run = run_through(via, {"--list"}, console);
        EXPECT_EQ(run.out, banner() + listed);
        EXPECT_EQ(run.status, 0);

        run = run_through(via, {"-r", "--adapter", "\x1b[2J"}, console);
        std::string indented;
        for (const auto &line : split_lines(listed))
            indented += "  " + line + "\n";
        EXPECT_EQ(run.err, "No adapter matches --adapter '\\x1B[2J'. Plugged in:\n" + indented);
        EXPECT_EQ(run.status, 1);
    }
}

} // namespace
