#include "ft232r.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <string_view>

namespace vconsole::usb {

namespace {

// FTDI vendor requests (bRequest) that libftdi1 sends.
constexpr std::uint8_t sio_reset = 0x00;
constexpr std::uint8_t sio_set_modem_ctrl = 0x01;
constexpr std::uint8_t sio_set_flow_ctrl = 0x02;
constexpr std::uint8_t sio_set_baudrate = 0x03;
constexpr std::uint8_t sio_set_data = 0x04;
constexpr std::uint8_t sio_poll_modem_status = 0x05;
constexpr std::uint8_t sio_set_event_char = 0x06;
constexpr std::uint8_t sio_set_error_char = 0x07;
constexpr std::uint8_t sio_set_latency_timer = 0x09;
constexpr std::uint8_t sio_get_latency_timer = 0x0A;
constexpr std::uint8_t sio_set_bitmode = 0x0B;
constexpr std::uint8_t sio_read_pins = 0x0C;

// wValue of sio_reset: the whole chip, or one FIFO. libftdi1 1.5's ftdi_tciflush (what
// the host is about to read) sends 2, its ftdi_tcoflush 1.
constexpr std::uint16_t reset_chip = 0;
constexpr std::uint16_t purge_host_side = 2;

// Standard requests.
constexpr std::uint8_t get_status = 0x00;
constexpr std::uint8_t get_descriptor = 0x06;
constexpr std::uint8_t get_configuration = 0x08;

// No modem line asserted; transmitter holding register and shifter empty.
constexpr std::uint8_t modem_status = 0x01;
constexpr std::uint8_t line_status = 0x60;

constexpr std::size_t device_descriptor_size = 18;

constexpr std::string_view manufacturer = "FTDI";
constexpr std::string_view product = "FT232R USB UART";
constexpr std::uint8_t serial_index = 3;

// The endpoint stalls: what a chip does with a request it does not know.
constexpr Completion stall{-EPIPE, 0};

Completion reply(std::span<std::uint8_t> data, std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min(data.size(), bytes.size());
    std::copy_n(bytes.begin(), n, data.begin());
    return {0, n};
}

// usbfs's urb->status for a scripted read failure, chosen so that libusb hands libftdi1
// the same code: -1 LIBUSB_ERROR_IO, -4 NO_DEVICE, -8 OVERFLOW, -9 PIPE.
int urb_status_for(int code) {
    switch (code) {
    case -4:
        return -ENODEV;
    case -8:
        return -EOVERFLOW;
    case -9:
        return -EPIPE;
    default:
        return -EPROTO;
    }
}

// LIBUSB_ERROR_TIMEOUT comes from libusb itself, when a transfer does not finish in time.
constexpr int libusb_error_timeout = -7;

} // namespace

std::vector<std::uint8_t> descriptors(bool with_serial) {
    const auto low = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
    const auto high = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    const std::uint8_t device[] = {0x12,
                                   0x01,
                                   0x00,
                                   0x02,
                                   0x00,
                                   0x00,
                                   0x00,
                                   0x08, // USB 2.0, class per interface, 8-byte EP0
                                   low(vendor_id),
                                   high(vendor_id),
                                   low(product_id),
                                   high(product_id),
                                   low(bcd_device),
                                   high(bcd_device),
                                   0x01,
                                   0x02,
                                   with_serial ? serial_index : std::uint8_t{0},
                                   0x01}; // strings 1 to 3, one configuration
    // Configuration 1, 32 bytes in all: one interface, bus powered, remote wakeup, 90 mA.
    const std::uint8_t configuration[] = {0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0xA0, 0x2D};
    // Interface 0: two endpoints, vendor specific, string 2.
    const std::uint8_t interface[] = {0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02};
    const std::uint8_t in[] = {0x07, 0x05, endpoint_in, 0x02, packet_size, 0x00, 0x00};
    const std::uint8_t out[] = {0x07, 0x05, endpoint_out, 0x02, packet_size, 0x00, 0x00};
    std::vector<std::uint8_t> all;
    for (std::span<const std::uint8_t> part : std::initializer_list<std::span<const std::uint8_t>>{
             device, configuration, interface, in, out})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Ft232r::Ft232r(Adapter &adapter, const Scenario &scenario, Timing timing,
               std::chrono::milliseconds answer_delay, std::string serial)
    : adapter_(adapter), scenario_(scenario), serial_(std::move(serial)), timing_(timing),
      answer_delay_(answer_delay) {
    if (timing_ != Timing::hardware) return;
    const HardwareModel &model = scenario_.model;
    byte_ns_ = 1000000000 / Nanos{model.console_rate};
    slot_ns_ = frame_ns_ / Nanos{model.packets_per_frame};
    turnaround_ns_ = Nanos{model.host_turnaround_us} * 1000;
    fifo_to_console_ = model.fifo_to_console;
    fifo_to_host_ = model.fifo_to_host;
    ConsolePace pace;
    pace.byte = byte_ns_;
    pace.answer = Nanos{model.console_answer_us} * 1000;
    pace.check = Nanos{model.console_check_us} * 1000;
    pace.reads_while_busy = model.console_reads_while_busy;
    // The console's slowness becomes part of its pace: its answers are ready that much later.
    pace.delay = std::chrono::duration_cast<std::chrono::nanoseconds>(answer_delay).count();
    adapter_.keep_time(pace);
}

OpenFault Ft232r::next_open_fault() const {
    int code = 0;
    if (scenario_.adapter_absent) {
        code = default_open_failure;
    } else if (const auto scripted = scenario_.open_fails.find(opens_ + 1);
               scripted != scenario_.open_fails.end()) {
        code = scripted->second;
    }
    // libftdi1 1.5: -3 "device not found", -4 "libusb_open() failed", -8 "inappropriate
    // permissions on device!".
    switch (code) {
    case -3:
        return OpenFault::unplugged;
    case -4:
        return OpenFault::node_missing;
    case -8:
        return OpenFault::detach_refused;
    default:
        return OpenFault::none;
    }
}

int Ft232r::claim() {
    ++opens_;
    const int result = adapter_.open();
    failed_open_ = 0;
    switch (result) {
    case 0:
        // The latency timer is left as it was: libftdi1's open resets the chip's UART
        // (SIO reset) but does not make it enumerate again, which alone restores 16 ms.
        answer_due_ = {};
        fed_ = false;
        return 0;
    case -6: // "ftdi_usb_reset failed": the reset that follows the claim stalls
    case -7: // "set baudrate failed": likewise the baud rate request
        failed_open_ = result;
        return 0;
    case -8:
        return EPERM; // with the detach refused, libftdi1 reports permissions
    default:
        return EBUSY; // "unable to claim usb device", -5
    }
}

int Ft232r::release() {
    return adapter_.close() < 0 ? EIO : 0;
}

void Ft232r::drop() {
    if (adapter_.is_open()) adapter_.release();
}

Completion Ft232r::control(std::span<std::uint8_t> transfer) {
    // The modeled time runs from the open: what a host asks before it (the strings read
    // to list the adapters) is not counted.
    if (timing_ == Timing::hardware && claimed()) {
        // Its setup and status stages take a packet's slot each; a few data bytes ride along.
        const Nanos setup = bus_slot(now_);
        finish_transfer(bus_slot(setup + slot_ns_) + slot_ns_);
    }
    if (transfer.size() < 8) return stall;
    const std::uint8_t request_type = transfer[0];
    const std::uint8_t request = transfer[1];
    const auto value = static_cast<std::uint16_t>(transfer[2] | transfer[3] << 8);
    const auto length = static_cast<std::size_t>(transfer[6] | transfer[7] << 8);
    const std::span<std::uint8_t> data = transfer.subspan(8, std::min(length, transfer.size() - 8));
    const bool device_to_host = (request_type & 0x80) != 0;
    switch ((request_type >> 5) & 3) {
    case 0:
        return standard_request(request, value, data, device_to_host);
    case 2:
        return vendor_request(request, value, data, device_to_host);
    default:
        return stall;
    }
}

Completion Ft232r::vendor_request(std::uint8_t request, std::uint16_t value,
                                  std::span<std::uint8_t> data, bool device_to_host) {
    if (device_to_host) {
        switch (request) {
        case sio_poll_modem_status: {
            const std::uint8_t status[] = {modem_status, line_status};
            return reply(data, status);
        }
        case sio_get_latency_timer: {
            const std::uint8_t latency[] = {
                static_cast<std::uint8_t>(std::min(adapter_.latency_ms(), 255u))};
            return reply(data, latency);
        }
        case sio_read_pins: {
            const std::uint8_t pins[] = {0xFF};
            return reply(data, pins);
        }
        default:
            return stall;
        }
    }
    switch (request) {
    case sio_reset:
        if (value == reset_chip && failed_open_ == -6) {
            failed_open_ = 0;
            return stall;
        }
        // The console keeps what it has queued until the host asks to purge it, as the
        // stand-in does; what waits on the other way has already gone to the console.
        if (value == purge_host_side && claimed()) purge_to_host();
        return {0, data.size()};
    case sio_set_baudrate:
        if (failed_open_ == -7) {
            failed_open_ = 0;
            return stall;
        }
        return {0, data.size()};
    case sio_set_latency_timer:
        // libftdi1 refuses 0; the chip counts in whole milliseconds, 1 to 255.
        if (adapter_.set_latency(std::max<unsigned>(value & 0xFF, 1)) < 0) return stall;
        return {0, data.size()};
    case sio_set_modem_ctrl:
    case sio_set_flow_ctrl:
    case sio_set_data:
    case sio_set_event_char:
    case sio_set_error_char:
    case sio_set_bitmode:
        return {0, data.size()};
    default:
        return stall;
    }
}

Completion Ft232r::standard_request(std::uint8_t request, std::uint16_t value,
                                    std::span<std::uint8_t> data, bool device_to_host) const {
    if (!device_to_host) return stall;
    if (request == get_status) {
        const std::uint8_t status[] = {0, 0};
        return reply(data, status);
    }
    if (request == get_configuration) {
        const std::uint8_t configuration[] = {1};
        return reply(data, configuration);
    }
    if (request != get_descriptor) return stall;
    const std::vector<std::uint8_t> all = descriptors(!serial_.empty());
    const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
    const std::uint8_t index = static_cast<std::uint8_t>(value);
    if (type == 1) return reply(data, std::span(all).first(device_descriptor_size));
    if (type == 2 && index == 0) return reply(data, std::span(all).subspan(device_descriptor_size));
    if (type != 3 || index > serial_index || (index == serial_index && serial_.empty()))
        return stall;
    std::vector<std::uint8_t> text{0, 3};
    if (index == 0) {
        text.insert(text.end(), {0x09, 0x04}); // US English only
    } else {
        const std::string_view chars = index == 1   ? manufacturer
                                       : index == 2 ? product
                                                    : std::string_view(serial_);
        // UTF-16LE; each byte of the scenario's text is one character (Latin-1).
        for (char c : chars)
            text.insert(text.end(), {static_cast<std::uint8_t>(c), 0});
    }
    text[0] = static_cast<std::uint8_t>(text.size());
    return reply(data, text);
}

void Ft232r::purge_to_host() {
    adapter_.flush();
    held_.clear();
    held_ready_.clear();
    entered_.clear();
}

Completion Ft232r::bulk_out(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    int written = 0;
    if (timing_ == Timing::hardware) {
        carry_count_ = bytes.size();
        carry_next_ = 0;
        carry_polled_ = now_;
        written = adapter_.write(bytes, [this](Nanos free) { return carry_byte(free); });
        finish_transfer(carry_end());
    } else {
        written = adapter_.write(bytes);
    }
    if (written < 0) return {-EPROTO, 0};
    fed_ = true;
    if (timing_ == Timing::real && answer_delay_.count() > 0) answer_due_ = now + answer_delay_;
    return {0, bytes.size()};
}

std::size_t Ft232r::room(const InTransfer &in) const {
    const std::size_t left = in.capacity - std::min(in.capacity, in.bytes.size());
    const std::size_t partial = left % packet_size;
    return left / packet_size * packet_data + (partial > status_size ? partial - status_size : 0);
}

// Data bytes the next packet can carry: 62, fewer when the transfer's buffer is nearly
// full (that packet is then short and ends it), 0 when not even the status fits.
std::size_t Ft232r::next_packet_room(const InTransfer &in) const {
    const std::size_t left = in.capacity - std::min(in.capacity, in.bytes.size());
    return left < status_size ? 0 : std::min(packet_data, left - status_size);
}

void Ft232r::send_packet(InTransfer &in, std::size_t n) {
    in.bytes.insert(in.bytes.end(), {modem_status, line_status});
    const auto end = held_.begin() + static_cast<long>(n);
    in.bytes.insert(in.bytes.end(), held_.begin(), end);
    in.data.insert(in.data.end(), held_.begin(), end);
    held_.erase(held_.begin(), end);
}

bool Ft232r::fill(InTransfer &in, Clock::time_point now, Completion &done) {
    if (in.hung) return false;
    if (!in.begun) {
        in.begun = true;
        in.asked = room(in);
        const int code = adapter_.begin_read(in.asked);
        if (code == libusb_error_timeout) {
            in.hung = true;
            return false;
        }
        if (code < 0) {
            done = {urb_status_for(code), 0};
            return true;
        }
    }
    // The console is asked once per transfer, and again only after the host has written:
    // nothing else can give it something new to say.
    const bool answered = timing_ == Timing::hardware || now >= answer_due_;
    if (answered && (!in.read || fed_)) {
        in.read = true;
        fed_ = false;
        const std::size_t want = room(in) - std::min(room(in), held_.size());
        if (want > 0) {
            Taken taken = adapter_.take(want);
            held_.insert(held_.end(), taken.bytes.begin(), taken.bytes.end());
            held_ready_.insert(held_ready_.end(), taken.ready.begin(), taken.ready.end());
        }
    }
    if (timing_ == Timing::hardware)
        fill_modeled(in);
    else if (!fill_real(in, now))
        return false;
    adapter_.log_read(in.asked, in.data);
    done = {0, in.bytes.size()};
    return true;
}

void Ft232r::cancel(const InTransfer &in) {
    if (in.begun && !in.hung) adapter_.log_read(in.asked, in.data);
}

// Whole packets go as soon as 62 bytes wait; the rest, or only the status, when the
// latency timer runs out, counting since the last packet the chip sent (AN232B-04).
// A packet that is not whole ends the transfer.
bool Ft232r::fill_real(InTransfer &in, Clock::time_point now) {
    while (held_.size() >= packet_data && next_packet_room(in) == packet_data) {
        send_packet(in, packet_data);
        last_packet_ = now;
    }
    if (next_packet_room(in) == 0) return true;
    const bool timer_out = now - last_packet_ >= std::chrono::milliseconds(adapter_.latency_ms());
    if (!timer_out && (held_.empty() || !scenario_.eager_packets)) return false;
    send_packet(in, std::min(held_.size(), next_packet_room(in)));
    last_packet_ = now;
    return true;
}

// The same rules on the modeled clock: the transfer is played out at once, packet by
// packet, each in the bus's next free slot at or after the moment it is due.
void Ft232r::fill_modeled(InTransfer &in) {
    const Nanos latency = Nanos{adapter_.latency_ms()} * 1000000;
    Nanos polled = now_; // the host controller asks for a packet from here on
    for (std::size_t space = next_packet_room(in); space > 0; space = next_packet_room(in)) {
        enter_fifo();
        Nanos due = last_packet_at_ + latency;
        if (entered_.size() >= space) due = std::min(due, entered_[space - 1]);
        if (scenario_.eager_packets && !entered_.empty()) due = std::min(due, entered_.front());
        const Nanos at = bus_slot(std::max(due, polled));
        std::size_t n = 0;
        while (n < space && n < entered_.size() && entered_[n] <= at)
            ++n;
        send_packet(in, n);
        entered_.erase(entered_.begin(), entered_.begin() + static_cast<long>(n));
        held_ready_.erase(held_ready_.begin(), held_ready_.begin() + static_cast<long>(n));
        sent_.insert(sent_.end(), n, at);
        while (sent_.size() > fifo_to_host_)
            sent_.pop_front();
        last_packet_at_ = at;
        polled = at + slot_ns_;
        if (n < packet_data) break;
    }
    finish_transfer(polled);
}

// When the held bytes enter the chip's buffer toward the host: once the console has them
// ready, one byte time after the one before, and, when the console had to wait for room
// (made when the byte fifo_to_host places ahead leaves), one byte time after that.
// Bytes whose room depends on packets not yet sent wait for them.
void Ft232r::enter_fifo() {
    while (entered_.size() < held_.size() && entered_.size() < fifo_to_host_) {
        const std::size_t back = fifo_to_host_ - entered_.size();
        const Nanos room = sent_.size() >= back ? sent_[sent_.size() - back] : long_ago;
        last_entered_ =
            std::max(held_ready_[entered_.size()], std::max(last_entered_, room) + byte_ns_);
        entered_.push_back(last_entered_);
    }
}

// An OUT transfer on the modeled clock, byte by byte as the console takes them: 64-byte
// packets in the bus's free slots, each NAKed until the chip's buffer toward the console
// has room for it; the console takes the bytes at its own pace, and not before it is
// `free` to read, which frees that room. Nothing is lost while the buffer is full: the
// packets wait.
Nanos Ft232r::carry_byte(Nanos free) {
    const std::size_t i = carry_next_++;
    if (i % packet_size == 0) {
        const std::size_t n = std::min(packet_size, carry_count_ - i);
        Nanos room = long_ago;
        if (to_console_.size() + n > fifo_to_console_)
            room = to_console_[to_console_.size() - 1 - (fifo_to_console_ - n)];
        carry_polled_ = bus_slot(std::max(carry_polled_, room)) + slot_ns_;
    }
    console_took_ = std::max({carry_polled_, console_took_, free}) + byte_ns_;
    to_console_.push_back(console_took_);
    if (to_console_.size() > fifo_to_console_) to_console_.pop_front();
    return console_took_;
}

// The end of the OUT transfer: its last packet, the packets of bytes nobody took (a
// failed write, nothing behind the adapter) counted too; an empty one is one packet.
Nanos Ft232r::carry_end() {
    if (carry_count_ == 0) carry_polled_ = bus_slot(carry_polled_) + slot_ns_;
    while (carry_next_ < carry_count_)
        carry_byte(long_ago);
    return carry_polled_;
}

// The first free slot for a 64-byte packet at or after `earliest`: the bus carries one
// packet at a time, and at most packets_per_frame in each 1 ms frame.
Nanos Ft232r::bus_slot(Nanos earliest) {
    Nanos at = std::max(earliest, bus_free_);
    std::int64_t frame = at / frame_ns_;
    if (frame == frame_ && frame_packets_ >= scenario_.model.packets_per_frame) {
        ++frame;
        at = frame * frame_ns_;
    }
    if (frame != frame_) {
        frame_ = frame;
        frame_packets_ = 0;
    }
    ++frame_packets_;
    bus_free_ = at + slot_ns_;
    return at;
}

// The host hears of the end of a transfer, and starts its next one, a turnaround later.
void Ft232r::finish_transfer(Nanos end) {
    now_ = end + turnaround_ns_;
}

} // namespace vconsole::usb
