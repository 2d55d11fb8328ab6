// A download's output as the link hands it over: blocks at any offset, a block that
// comes again over the same range (a repaired one), and the file put in place whole
// only at the end.
#include <filesystem>
#include <gtest/gtest.h>

#include "files/streamed_output.h"
#include "support/console_dir.h"
#include "support/host_dir.h"
#include "support/test_bytes.h"

using namespace ferrule;

namespace {

TEST(StreamedOutput, BlocksInAnyOrderAndAgainMakeTheWholeFile) {
    host_dir host;
    const std::string path = host.file("out.bin");
    write_file(path, {9, 9, 9});
    const auto first = test_pattern(2048, 1);
    const auto second = test_pattern(1000, 2);
    const auto damaged = test_pattern(2048, 3);
    streamed_output out;
    begin_streamed_output({path.c_str(), false}, 3048, out);
    write_streamed(out, 2048, second.data(), second.size());
    write_streamed(out, 0, damaged.data(), damaged.size());
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{9, 9, 9})); // not yet in place
    write_streamed(out, 0, first.data(), first.size());
    file_error error;
    EXPECT_EQ(finish_streamed_output(out, 3048, error).kind, outcome_kind::done) << describe(error);
    auto whole = first;
    whole.insert(whole.end(), second.begin(), second.end());
    EXPECT_EQ(read_file(path), whole);
}

TEST(StreamedOutput, AnAbandonedOutputLeavesTheEarlierFileAndNothingElse) {
    host_dir host;
    const std::string path = host.file("out.bin");
    write_file(path, {9, 9, 9});
    {
        streamed_output out;
        begin_streamed_output({path.c_str(), false}, 100, out);
        const auto part = test_pattern(50);
        write_streamed(out, 0, part.data(), part.size());
    } // the link failed: never finished
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.path),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
