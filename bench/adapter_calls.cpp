#include "adapter_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vconsole/standin.h>

#include "link/ftdi_adapter.h"

using namespace ferrule;

uint64_t adapter_calls = 0;

namespace {

// ferrule's libftdi1 adapter (here linked against the virtual console), counted.
class counting_adapter final : public adapter {
  public:
    explicit counting_adapter(std::unique_ptr<adapter> inner) : inner_(std::move(inner)) {}
    int list(std::vector<adapter_info> &found) override { return inner_->list(found); }
    void choose(adapter_place place) override { inner_->choose(place); }
    int open() override { return inner_->open(); }
    int close() override { return inner_->close(); }
    int flush() override { return inner_->flush(); }
    int set_latency(int milliseconds) override { return inner_->set_latency(milliseconds); }
    int read(uint8_t *data, int size) override {
        ++adapter_calls;
        return inner_->read(data, size);
    }
    int write(const uint8_t *data, int size) override {
        ++adapter_calls;
        return inner_->write(data, size);
    }
    const char *error_text() override { return inner_->error_text(); }

  private:
    std::unique_ptr<adapter> inner_;
};

std::unique_ptr<counting_adapter> port;
std::optional<link_context> counted_link;

} // namespace

link_context &open_virtual_console(const char *dir) {
    vconsole_standin_reset(dir);
    port = std::make_unique<counting_adapter>(make_ftdi_adapter());
    port->open();
    counted_link.emplace(link_context{*port});
    return *counted_link;
}

void close_virtual_console() {
    counted_link.reset();
    port->close();
    port.reset();
}

quiet_stdout::quiet_stdout() : saved_(dup(1)) {
    fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}

quiet_stdout::~quiet_stdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
}
