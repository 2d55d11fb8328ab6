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
constexpr std::uint16_t purge_to_host = 2;

// Standard requests.
constexpr std::uint8_t get_status = 0x00;
constexpr std::uint8_t get_descriptor = 0x06;
constexpr std::uint8_t get_configuration = 0x08;

// No modem line asserted; transmitter holding register and shifter empty.
constexpr std::uint8_t modem_status = 0x01;
constexpr std::uint8_t line_status = 0x60;

constexpr std::size_t device_descriptor_size = 18;

constexpr std::string_view strings[] = {"", "FTDI", "FT232R USB UART", "VC000001"};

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

std::vector<std::uint8_t> descriptors() {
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
                                   0x03,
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

Ft232r::Ft232r(Adapter &adapter, const Scenario &scenario, std::chrono::milliseconds answer_delay)
    : adapter_(adapter), scenario_(scenario), answer_delay_(answer_delay) {}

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
        latency_ms_ = adapter_.latency_ms();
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
            const std::uint8_t latency[] = {static_cast<std::uint8_t>(std::min(latency_ms_, 255u))};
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
        if (value == purge_to_host && claimed()) adapter_.flush();
        return {0, data.size()};
    case sio_set_baudrate:
        if (failed_open_ == -7) {
            failed_open_ = 0;
            return stall;
        }
        return {0, data.size()};
    case sio_set_latency_timer:
        // libftdi1 refuses 0; the chip counts in whole milliseconds, 1 to 255.
        latency_ms_ = std::max<unsigned>(value & 0xFF, 1);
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
    const std::vector<std::uint8_t> all = descriptors();
    const std::uint8_t type = static_cast<std::uint8_t>(value >> 8);
    const std::uint8_t index = static_cast<std::uint8_t>(value);
    if (type == 1) return reply(data, std::span(all).first(device_descriptor_size));
    if (type == 2 && index == 0) return reply(data, std::span(all).subspan(device_descriptor_size));
    if (type != 3 || index >= std::size(strings)) return stall;
    std::vector<std::uint8_t> text{0, 3};
    if (index == 0) {
        text.insert(text.end(), {0x09, 0x04}); // US English only
    } else {
        for (char c : strings[index])
            text.insert(text.end(), {static_cast<std::uint8_t>(c), 0}); // UTF-16LE
    }
    text[0] = static_cast<std::uint8_t>(text.size());
    return reply(data, text);
}

Completion Ft232r::bulk_out(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (adapter_.write(bytes) < 0) return {-EPROTO, 0};
    fed_ = true;
    if (answer_delay_.count() > 0) answer_due_ = now + answer_delay_;
    return {0, bytes.size()};
}

std::size_t Ft232r::room(const InTransfer &in) const {
    const std::size_t left = in.capacity - std::min(in.capacity, in.bytes.size());
    const std::size_t partial = left % packet_size;
    return left / packet_size * packet_data + (partial > status_size ? partial - status_size : 0);
}

void Ft232r::append_packets(InTransfer &in, const std::vector<std::uint8_t> &data,
                            Clock::time_point now) const {
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min(packet_data, data.size() - at);
        in.bytes.insert(in.bytes.end(), {modem_status, line_status});
        in.bytes.insert(in.bytes.end(), data.begin() + static_cast<long>(at),
                        data.begin() + static_cast<long>(at + n));
        at += n;
        // A short packet ends the transfer on the host's side.
        if (n < packet_data) in.ended = true;
    }
    if (!data.empty()) in.since = now;
}

bool Ft232r::fill(InTransfer &in, Clock::time_point now, Completion &done) {
    if (in.hung) return false;
    // The console is asked once per transfer, and again only after the host has written:
    // nothing else can give it something new to say.
    if (now >= answer_due_ && (!in.read || fed_) && !in.ended) {
        in.read = true;
        fed_ = false;
        const std::size_t want = room(in);
        if (want > 0) {
            Adapter::Read r = adapter_.read(want);
            if (r.code == libusb_error_timeout) {
                in.hung = true;
                return false;
            }
            if (r.code < 0) {
                done = {urb_status_for(r.code), in.bytes.size()};
                return true;
            }
            append_packets(in, r.bytes, now);
        }
    }
    if (in.ended || in.bytes.size() >= in.capacity) {
        done = {0, in.bytes.size()};
        return true;
    }
    // The latency timer runs out: the chip sends what it has, if only its status.
    if (now - in.since < std::chrono::milliseconds(latency_ms_)) return false;
    if (in.capacity - in.bytes.size() >= status_size)
        in.bytes.insert(in.bytes.end(), {modem_status, line_status});
    done = {0, in.bytes.size()};
    return true;
}

} // namespace vconsole::usb
