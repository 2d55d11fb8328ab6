// The in-process adapter answers as the stand-in does: the same calls, made the way
// ferrule's libftdi1 adapter makes them, from the same scenario, give the same results,
// bytes, error texts and wire log through either.
#include "frame.h"
#include "line_log.h"
#include "test_host.h"
#include "vconsole/in_process.h"
#include "vconsole/standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vctest::ByteVec;

// A reset frame (answered "G"), then the calls on a closed adapter, scripted failures,
// an empty read, a reopen while open and a close of a closed adapter.
const std::vector<std::string> steps = {
    "write",     "read",      "flush",     "latency 5", "close", "open", "open",
    "latency 0", "latency 2", "latency 1", "write",     "read",  "read", "write",
    "read",      "flush",     "open",      "close",     "close", "read",
};

// Wraps the libftdi1 calls in the method names InProcessAdapter offers, so that run() can drive
// either one. It differs from plain libftdi1 in open() alone, which looks for the device first and
// may supply its own error text.
class StandinHost {
  public:
    // The object owns the context and frees it on destruction, hence no copies.
    StandinHost() : ctx_(ftdi_new()) {}
    ~StandinHost() { ftdi_free(ctx_); }
    StandinHost(const StandinHost &) = delete;
    StandinHost &operator=(const StandinHost &) = delete;

    // ferrule's adapter finds the adapter on the bus first, and says itself when there is none.
    int open() {
        ftdi_device_list *list = nullptr;
        const int found = ftdi_usb_find_all(ctx_, &list, 0x0403, 0x6001);
        // With no device found, libftdi1's open is not called, so its error string would say
        // nothing about this failure. The text is kept here and the result is a fixed -3.
        own_text_ = found > 0 ? nullptr : "device not found";
        const int result = found > 0 ? ftdi_usb_open_dev(ctx_, list->dev) : -3;
        // Freed only after the open, which takes its device from the list.
        ftdi_list_free(&list);
        return result;
    }
    int close() { return clear(ftdi_usb_close(ctx_)); }
    int flush() { return clear(ftdi_tcioflush(ctx_)); }
    int set_latency(unsigned char ms) { return clear(ftdi_set_latency_timer(ctx_, ms)); }
    int read(std::uint8_t *data, int size) { return clear(ftdi_read_data(ctx_, data, size)); }
    int write(const std::uint8_t *data, int size) {
        return clear(ftdi_write_data(ctx_, data, size));
    }
    const char *error_text() const {
        return own_text_ != nullptr ? own_text_ : ftdi_get_error_string(ctx_);
    }

  private:
    // The libftdi1 call is the argument, so it has already run when the text is dropped. After an
    // open that found no device, the next call of another kind therefore brings libftdi1's own
    // error string back into error_text().
    int clear(int result) {
        own_text_ = nullptr;
        return result;
    }
    ftdi_context *ctx_;
    const char *own_text_ = nullptr;
};

// Each step as "<step> <result> <bytes read> <error text>".
template <typename Host> std::vector<std::string> run(Host &host) {
    std::vector<std::string> outcomes;
    const vconsole::Frame frame = vconsole::encode_frame('R', 0, 0);
    for (const std::string &step : steps) {
        ByteVec bytes(4);
        int result = 0;
        // The last branch takes the number after "latency ", which is eight characters long:
        // "latency 5" gives 5. A new kind of step needs its own branch before it, or stoi sees the
        // wrong text.
        if (step == "open")
            result = host.open();
        else if (step == "close")
            result = host.close();
        else if (step == "flush")
            result = host.flush();
        else if (step == "write")
            result = host.write(frame.data(), static_cast<int>(frame.size()));
        else if (step == "read")
            result = host.read(bytes.data(), static_cast<int>(bytes.size()));
        else
            result = host.set_latency(static_cast<unsigned char>(std::stoi(step.substr(8))));
        // Keeps only bytes that a read delivered: a result of 1 leaves one of the four, shown as
        // "47" for 'G'. Failed reads and all other steps leave none, which is why their outcomes
        // have two spaces before the error text.
        bytes.resize(step == "read" && result > 0 ? static_cast<std::size_t>(result) : 0);
        // The error text is recorded after successful steps too, so the comparison also covers how
        // long an old text stays in place.
        outcomes.push_back(step + " " + std::to_string(result) + " " + vconsole::hex_bytes(bytes) +
                           " " + host.error_text());
    }
    return outcomes;
}

class InProcess : public ::testing::Test {
  protected:
    void TearDown() override { vconsole_standin_reset(nullptr); }
};

TEST_F(InProcess, AnswersAsTheStandinDoes) {
    const char *scenarios[] = {
        "open_fails 1 -5\nwrite_fails 2\nread_fails 2\nlatency_fails 1\nclose_fails 1",
        "open_fails 1 -9\nopen_fails 2 -4",
        "adapter absent",
        "open_fails 2",
        "silent_after 0",
    };
    for (const char *scenario : scenarios) {
        SCOPED_TRACE(scenario);
        const std::string text = std::string("latency_ms 0\nwire_log on\n") + scenario;
        vctest::ScratchDir standin_dir;
        standin_dir.start(text);
        std::vector<std::string> through_standin;
        {
            // The inner scope destroys this host before the in-process run begins. The other host
            // gets a scope as well, so both are gone when the wire logs are read.
            StandinHost host;
            through_standin = run(host);
        }
        vctest::ScratchDir in_process_dir;
        in_process_dir.write("scenario", text);
        std::vector<std::string> in_process;
        {
            vconsole::InProcessAdapter host(in_process_dir.path().c_str());
            in_process = run(host);
        }
        // Neither check is fatal: a mismatch in the outcomes still lets the logs be compared and
        // the remaining scenarios run.
        EXPECT_EQ(in_process, through_standin);
        EXPECT_EQ(in_process_dir.read("wire.log"), standin_dir.read("wire.log"));
    }
}

// The first scenario step by step, so that the comparison above cannot pass on two
// transports that fail alike.
TEST_F(InProcess, GivesLibftdisResultsAndTexts) {
    vctest::ScratchDir dir;
    dir.write("scenario", "latency_ms 0\nopen_fails 1 -5\nwrite_fails 2\nread_fails 2\n"
                          "latency_fails 1\nclose_fails 1\n");
    vconsole::InProcessAdapter host(dir.path().c_str());
    const std::string unclaimed =
        "unable to claim usb device. Make sure the default FTDI driver is not in use";
    // The scripted numbers count only calls that get as far as the device. The write and read on
    // the closed adapter return -666 and are not counted, so "write_fails 2" hits the third write
    // in the list and "read_fails 2" the third read. Likewise latency 5 (closed) and latency 0
    // (out of range) leave the scripted failure to latency 2. The close that returns -1 still
    // closes the adapter: the next close gives 0 and the last read -666.
    EXPECT_EQ(run(host), (std::vector<std::string>{
                             "write -666  USB device unavailable",
                             "read -666  USB device unavailable",
                             "flush -666  USB device unavailable",
                             "latency 5 -3  USB device unavailable",
                             "close 0  USB device unavailable",
                             "open -5  " + unclaimed,
                             "open 0  all fine",
                             "latency 0 -1  latency out of range. Only valid for 1-255",
                             "latency 2 -2  unable to set latency timer",
                             "latency 1 0  unable to set latency timer",
                             "write 10  unable to set latency timer",
                             "read 1 47 unable to set latency timer",
                             "read -1  usb bulk read failed",
                             "write -1  usb bulk write failed",
                             "read 0  usb bulk write failed",
                             "flush 0  usb bulk write failed",
                             "open 0  all fine",
                             "close -1  all fine",
                             "close 0  all fine",
                             "read -666  USB device unavailable",
                         }));
}

} // namespace
