#pragma once
// What the tests of the shipped binary use: running it against the virtual console,
// scratch directories, test files, the console's logs and what ferrule prints.
#include <filesystem>
#include <string>
#include <vector>

#include "support/console_dir.h"
#include "support/ferrule_output.h"
#include "support/ferrule_run.h"
#include "support/hex.h"
#include "support/host_dir.h"
#include "support/psexe_file.h"
#include "support/test_bytes.h"
#include "support/transports.h"
#include "support/wire_log.h"

// A command line as one text, for a failure's trace.
inline std::string joined(const std::vector<std::string> &args) {
    std::string text;
    for (const auto &arg : args)
        text += arg + " ";
    return text;
}

// Runs `args` against `console` and checks that the line was refused with `message` among
// what was printed and status 2, before the adapter was opened.
inline run_result expect_refused_unopened(const std::vector<std::string> &args,
                                          const console_dir &console, const std::string &message,
                                          run_options options = {}) {
    const run_result run = run_ferrule(args, console, options);
    EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(console.read_text("wire.log").find("open"), std::string::npos);
    return run;
}
