#pragma once
#include "adapter.h"
#include "pace.h"
#include "scenario.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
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
// kernel shows them in sysfs. Without a serial number, iSerialNumber is 0.
std::vector<std::uint8_t> descriptors(bool with_serial = true);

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

// How the chip keeps time. Real: it waits as the chip does, on the steady clock.
// Hardware: it never waits, but runs a modeled clock of what the same exchange costs on
// hardware (VCONSOLE_TIMING=hardware).
enum class Timing { real, hardware };

// A bulk IN transfer while the chip fills it.
struct InTransfer {
    std::size_t capacity = 0;        // the URB's buffer, in bytes
    std::vector<std::uint8_t> bytes; // packets so far, status bytes included
    std::vector<std::uint8_t> data;  // the data bytes in them, for the wire log
    std::size_t asked = 0;           // data bytes it could hold when it began
    bool begun = false;              // counted as a read, its scripted failure looked up
    bool read = false;               // the console was asked since the start or the last feed
    bool hung = false;               // a scripted timeout: only libusb's cancel ends it
};

class Ft232r {
  public:
    // answer_delay: how long the console takes before anything it says in reply to host
    // bytes reaches the chip (0: at once).
    // serial: the chip's serial number string, empty for none.
    Ft232r(Adapter &adapter, const Scenario &scenario, Timing timing,
           std::chrono::milliseconds answer_delay, std::string serial = default_serial);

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
    // libusb cancelled the transfer before it was complete.
    void cancel(const InTransfer &in);

    // Hardware timing: the modeled time on hardware so far, as the host has seen it.
    Nanos modeled_now() const { return now_; }

  private:
    Completion vendor_request(std::uint8_t request, std::uint16_t value,
                              std::span<std::uint8_t> data, bool device_to_host);
    Completion standard_request(std::uint8_t request, std::uint16_t value,
                                std::span<std::uint8_t> data, bool device_to_host) const;
    std::size_t room(const InTransfer &in) const;
    std::size_t next_packet_room(const InTransfer &in) const;
    void send_packet(InTransfer &in, std::size_t n);
    void purge_to_host();
    bool fill_real(InTransfer &in, Clock::time_point now);
    void fill_modeled(InTransfer &in);
    void enter_fifo();
    Nanos carry_byte(Nanos free);
    Nanos carry_end();
    Nanos bus_slot(Nanos earliest);
    void finish_transfer(Nanos end);

    Adapter &adapter_;
    const Scenario &scenario_;
    const std::string serial_;
    const Timing timing_;
    std::chrono::milliseconds answer_delay_;
    std::uint64_t opens_ = 0; // opens that reached the claim, as the adapter counts them
    int failed_open_ = 0;     // the scripted failure of the open under way
    bool fed_ = false;        // host bytes went to the console since its last read

    // What the console has said that has not gone to the host: the chip's buffer and, on
    // the modeled clock, what the console is still to hand it (see `entered_`).
    std::deque<std::uint8_t> held_;

    // Real timing.
    Clock::time_point last_packet_{}; // the latency timer runs from here
    Clock::time_point answer_due_{};  // no console output reaches the chip before this

    // Hardware timing: the model, in nanoseconds, and the modeled clock.
    Nanos byte_ns_ = 0;        // the console's time per byte
    Nanos frame_ns_ = 1000000; // a USB full-speed frame
    Nanos slot_ns_ = 0;        // a 64-byte packet's share of a frame
    Nanos turnaround_ns_ = 0;  // from a transfer's end to the host's next one
    std::size_t fifo_to_console_ = 0;
    std::size_t fifo_to_host_ = 0;
    Nanos now_ = 0;                   // the host's time: when its next transfer starts
    Nanos last_packet_at_ = long_ago; // the latency timer runs from here
    Nanos bus_free_ = 0;              // the bus is busy with a packet until then
    std::int64_t frame_ = -1;         // the frame of the last packet, and how many it had
    unsigned frame_packets_ = 0;
    Nanos console_took_ = long_ago; // when the console took the host's last byte
    std::deque<Nanos> to_console_;  // when it takes each of the last bytes sent its way
    std::size_t carry_count_ = 0;   // the OUT transfer under way: its bytes, those taken,
    std::size_t carry_next_ = 0;    // and when its last packet so far went
    Nanos carry_polled_ = 0;
    std::deque<Nanos> held_ready_; // when the console has each held byte ready
    std::deque<Nanos> entered_;    // when the first held bytes enter the chip's buffer
    Nanos last_entered_ = long_ago;
    std::deque<Nanos> sent_; // when each of the last bytes sent to the host went
};

} // namespace vconsole::usb
