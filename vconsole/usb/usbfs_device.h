#pragma once
#include "console.h"
#include "ft232r.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>

// glib and umockdev types, so that only usbfs_device.cpp sees their headers.
struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace vconsole::usb {

// The emulated FT232R plugged into a umockdev testbed: its sysfs record, its device
// node, and the usbfs ioctls that libusb sends to the node, answered on umockdev's
// worker thread without ever blocking it. libusb polls the node busily (it is a regular
// file, so always ready), so timed events (the latency timer) are settled at each reap.
// One for each adapter the scenario plugs in, at the plug's bus and device numbers.
class UsbfsDevice {
  public:
    // `monitor`: the console behind the adapter, saved when the program is gone; null for
    // an adapter with nothing behind it.
    UsbfsDevice(_UMockdevTestbed *testbed, const Plug &plug, Monitor *monitor, Timing timing,
                std::chrono::milliseconds answer_delay);
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice &) = delete;
    UsbfsDevice &operator=(const UsbfsDevice &) = delete;

    // Adds the device (unless the first open is to find it unplugged) and attaches the
    // ioctl handler. False with `error` set when umockdev refuses.
    bool plug(std::string &error);
    // The program is gone: the kernel would release what it left claimed. Saves the
    // console; requests that still arrive afterwards find the device gone.
    void finish();
    // Hardware timing: the modeled time on hardware so far.
    Nanos modeled_time();

    // Entry points for umockdev's signals.
    bool on_ioctl(_UMockdevIoctlClient *client);
    void on_connected(_UMockdevIoctlClient *client);

  private:
    struct Urb {
        _UMockdevIoctlClient *client = nullptr; // referenced, for identity
        _UMockdevIoctlData *urb = nullptr;      // the client's struct usbdevfs_urb
        _UMockdevIoctlData *buffer = nullptr;   // its transfer buffer (none when empty)
        InTransfer in;                          // bulk IN only
    };

    void submit(_UMockdevIoctlClient *client, Clock::time_point now);
    void reap(_UMockdevIoctlClient *client, Clock::time_point now);
    void discard(_UMockdevIoctlClient *client);
    int claim(_UMockdevIoctlClient *client);
    int release(_UMockdevIoctlClient *client);
    void service_in(Clock::time_point now);
    void complete(Urb &urb, const Completion &done);
    void prepare_next_open();
    void unplug();
    void remove_node();
    void forget(Urb &urb);
    void forget_owner();

    std::string sysfs_record() const;

    _UMockdevTestbed *testbed_;
    _UMockdevIoctlBase *handler_ = nullptr;
    Monitor *monitor_;
    const std::string serial_;
    const std::string sys_path_; // where libusb finds it through sysfs
    const std::string node_;     // its device node, /dev/bus/usb/BBB/DDD
    const unsigned bus_;
    const unsigned device_;
    Ft232r chip_;
    std::mutex mutex_;
    std::deque<Urb> pending_in_;            // bulk IN transfers the chip is filling, oldest first
    std::deque<Urb> done_;                  // finished, waiting to be reaped
    _UMockdevIoctlClient *owner_ = nullptr; // the open file holding interface 0, referenced
    bool plugged_ = false;
    bool attached_ = false;
    bool finished_ = false;
};

} // namespace vconsole::usb
