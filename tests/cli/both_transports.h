#pragma once
// Cases written once and run through both transports: a suite whose fixture is
// `through_transports`, instantiated with RUN_THROUGH_BOTH_TRANSPORTS(Suite), runs each
// TEST_P as Suite.Case/standin and Suite.Case/usb; GetParam() is the transport.
#include <gtest/gtest.h>
#include <string>

#include "cli/cli_test_util.h"

class through_transports : public testing::TestWithParam<transport> {
  protected:
    // Runs the binary through this case's transport.
    run_result run_via(const std::vector<std::string> &args, const console_dir &console,
                       run_options options = {}) const {
        options.through_usb = GetParam().usb;
        return run_ferrule(args, console, options);
    }

    // The adapter calls a run makes, as `ops` names them between ftdi_new and ftdi_free.
    // Only the stand-in sees those two: behind the emulated adapter they never reach USB.
    std::vector<std::string> adapter_calls(std::vector<std::string> ops) const {
        if (GetParam().usb) return ops;
        ops.insert(ops.begin(), "new");
        ops.push_back("free");
        return ops;
    }
};

inline std::string transport_case_name(const testing::TestParamInfo<transport> &info) {
    return info.param.usb ? "usb" : "standin";
}

#define RUN_THROUGH_BOTH_TRANSPORTS(suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::ValuesIn(TRANSPORTS), transport_case_name)
