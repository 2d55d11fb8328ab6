#pragma once
#include "adapter.h"
#include "scenario.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

// The FT232R chip as libusb sees it through usbfs, in front of the virtual console's
// adapter: descriptors, the vendor control requests, and bulk transfers cut into the
// chip's 64-byte packets. Knows nothing of umockdev; time is passed in.
namespace vconsole::usb {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint16_t vendor_id = 0x0403;
inline constexpr std::uint16_t product_id = 0x6001;
inline constexpr std::uint16_t bcd_device = 0x0600; // what makes libftdi1 take it for an FT232R
inline constexpr std::uint8_t endpoint_in = 0x81;
inline constexpr std::uint8_t endpoint_out = 0x02;
inline constexpr std::size_t packet_size = 64;
// Every bulk IN packet starts with the modem and line status.
inline constexpr std::size_t status_size = 2;
inline constexpr std::size_t packet_data = packet_size - status_size;

// Device descriptor followed by the configuration (interface, two bulk endpoints), as the
// kernel shows them in sysfs.
std::vector<std::uint8_t> descriptors();

// How a transfer ends: usbfs's urb->status (0 or a negative errno) and actual_length.
struct Completion {
    int status = 0;
    std::size_t length = 0;
};

// What has to be in place before an open of the adapter starts, because libftdi1 fails
// before any request reaches the chip: an unplugged device is not enumerated, a device
// node that goes cannot be opened, and a refused driver detach turns a refused claim
// into a permissions error.
enum class OpenFault { none, unplugged, node_missing, detach_refused };

// A bulk IN transfer while the chip fills it.
struct InTransfer {
    std::size_t capacity = 0;        // the URB's buffer, in bytes
    std::vector<std::uint8_t> bytes; // packets so far, status bytes included
    Clock::time_point since;         // the latency timer's start: submission or last packet
    bool read = false;               // the console was asked since submission or the last feed
    bool ended = false;              // a short packet went in: the host takes the transfer as done
    bool hung = false;               // a scripted timeout: only libusb's cancel ends it
};

class Ft232r {
  public:
    // answer_delay: how long the console takes before anything it says in reply to host
    // bytes reaches the chip (0: at once).
    Ft232r(Adapter &adapter, const Scenario &scenario, std::chrono::milliseconds answer_delay);

    // The fault the next open of the adapter meets before reaching the chip, from the
    // scenario's open failures; the open is counted when it reaches the claim.
    OpenFault next_open_fault() const;

    // Interface 0 claimed: the adapter's open. Returns 0 or the errno for the claim.
    int claim();
    // Interface 0 released: the adapter's close. Returns 0 or the errno for the release.
    int release();
    // The device node was closed without a release: the kernel releases for it.
    void drop();
    bool claimed() const { return adapter_.is_open(); }

    // A control transfer; `transfer` is the setup packet followed by the data stage.
    Completion control(std::span<std::uint8_t> transfer);
    Completion bulk_out(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // Moves console output into the transfer; true once it is complete, with `done` set.
    // Never complete means libusb cancels it when its timeout runs out.
    bool fill(InTransfer &in, Clock::time_point now, Completion &done);

  private:
    Completion vendor_request(std::uint8_t request, std::uint16_t value,
                              std::span<std::uint8_t> data, bool device_to_host);
    Completion standard_request(std::uint8_t request, std::uint16_t value,
                                std::span<std::uint8_t> data, bool device_to_host) const;
    std::size_t room(const InTransfer &in) const;
    void append_packets(InTransfer &in, const std::vector<std::uint8_t> &data,
                        Clock::time_point now) const;

    Adapter &adapter_;
    const Scenario &scenario_;
    std::chrono::milliseconds answer_delay_;
    std::uint64_t opens_ = 0; // opens that reached the claim, as the adapter counts them
    int failed_open_ = 0;     // the scripted failure of the open under way
    unsigned latency_ms_ = 16;
    Clock::time_point answer_due_{}; // no console output reaches the chip before this
    bool fed_ = false;               // host bytes went to the console since its last read
};

} // namespace vconsole::usb
