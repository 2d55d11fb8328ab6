// An upload read from its file block by block, in process against the virtual console
// behind the adapter double: a file that shrinks under it ends the upload before any
// byte it no longer holds is sent.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "console_peer.h"
#include "ops/send_input.h"
#include "support/console_dir.h"
#include "support/host_dir.h"
#include "support/report_capture.h"
#include "support/test_bytes.h"
#include "support/wire_log.h"

using namespace ferrule;

namespace {

TEST(StreamedInput, FileThatShrinksEndsTheUploadWithoutMadeUpBytes) {
    console_dir console;
    console.scenario("");
    host_dir host;
    const std::string path = host.file("in.bin");
    write_file(path, test_pattern(5000));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Its size was taken when it was opened; the second block is no longer all there.
    ASSERT_EQ(truncate(path.c_str(), 3000), 0);

    auto plugged = std::make_unique<console_double>(console.path().c_str());
    ASSERT_EQ(plugged->port.open(), 0);
    link_context link{plugged->port};
    const byte_source in{fd, 0, nullptr, 5000, path.c_str()};
    const report_capture reported;
    const outcome sent = send_input(link, in, 0x80010000);
    EXPECT_EQ(sent.kind, outcome_kind::failed);
    EXPECT_EQ(reported.text(),
              "5000 bytes remaining...\r\nFile '" + path + "' shrank while it was read\n");
    plugged->port.close();
    close(fd);
    // The frame, the first block and its verdict; nothing of the second.
    EXPECT_EQ(call_sizes(parse_wire_log(console.read_text("wire.log")), "write"),
              join({{10}, repeat(128, 16), {1}}));
}

} // namespace
