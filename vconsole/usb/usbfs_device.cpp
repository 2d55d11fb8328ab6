/*
 * Publishes an emulated USB adapter in a umockdev testbed and answers the usbfs ioctls that libusb
 * issues on its device node. plug() adds the sysfs record and attaches the handler; from then on
 * on_ioctl() takes each request under mutex_ and passes it to the chip model. A submitted control
 * or OUT URB finishes at once, while an IN URB waits in pending_in_ until service_in() gets it
 * filled; finished URBs queue in done_ until reap() hands them back. Scripted open failures are
 * set up ahead of the open they concern, after plugging in, a release or a claim that left the
 * chip unclaimed. finish() has to run before the testbed is released.
 */
#include "usbfs_device.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <span>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vconsole::usb {

namespace {

// Two uppercase digits per byte, high nibble first and without separators: the bytes 0x03 0xA5
// give "03A5". This is the form that the record's H: lines take.
std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Pads to the width used in usbfs node names, so 4 becomes "004". The sysfs attributes busnum and
// devnum take the plain number instead.
std::string three_digits(unsigned n) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", n);
    return text;
}

// TRUE tells umockdev that the request is dealt with here. on_ioctl() returns true on each of its
// paths, so no request falls through to another handler.
gboolean handle_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer device) {
    return static_cast<UsbfsDevice *>(device)->on_ioctl(client) ? TRUE : FALSE;
}

void client_connected(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer device) {
    static_cast<UsbfsDevice *>(device)->on_connected(client);
}

// Gives a view into the resolved data, not a copy: writing status or actual_length through it
// changes what the client gets back, and the reference dies with the data object.
usbdevfs_urb &urb_struct(UMockdevIoctlData *data) {
    return *reinterpret_cast<usbdevfs_urb *>(data->data);
}

// An argument the client passes by pointer, or nothing when its memory cannot be read.
UMockdevIoctlData *pointed_to(UMockdevIoctlData *data, std::size_t offset, std::size_t size) {
    // The result is a local copy of the client's memory and carries a reference that the caller
    // has to drop. Changes to it travel back when an ioctl is completed, which is why callers
    // unref after completing and not before.
    GError *error = nullptr;
    UMockdevIoctlData *resolved = umockdev_ioctl_data_resolve(data, offset, size, &error);
    if (error != nullptr) g_error_free(error);
    return resolved;
}

} // namespace

// Bus 1, device 4 gives the sysfs path .../usb1/1-1 and the node /dev/bus/usb/001/004. chip_ keeps
// references to the plug's adapter and scenario, so both must outlive this object. monitor may be
// null, in which case finish() saves nothing.
UsbfsDevice::UsbfsDevice(UMockdevTestbed *testbed, const Plug &plug, Monitor *monitor,
                         Timing timing, std::chrono::milliseconds answer_delay)
    : testbed_(testbed), monitor_(monitor), serial_(plug.serial),
      // Each on its own bus, behind a host controller.
      sys_path_("/sys/devices/pci0000:00/0000:00:14.0/usb" + std::to_string(plug.bus) + "/" +
                std::to_string(plug.bus) + "-1"),
      node_("/dev/bus/usb/" + three_digits(plug.bus) + "/" + three_digits(plug.device)),
      bus_(plug.bus), device_(plug.device),
      chip_(*plug.adapter, *plug.scenario, timing, answer_delay, plug.serial) {}

// The device as udev and sysfs show it; libusb reads the descriptors from here and opens
// the node only to talk to the device. The serial number goes in hex: it may hold any byte.
std::string UsbfsDevice::sysfs_record() const {
    const std::string bus = std::to_string(bus_);
    const std::string device = std::to_string(device_);
    // The kernel's numbering for USB device nodes, 128 minors to a bus: bus 1, device 4 is minor
    // 3, and bus 2, device 3 is (2 - 1) * 128 + 3 - 1 = 130.
    const std::string minor = std::to_string((bus_ - 1) * 128 + device_ - 1);
    const auto *serial = reinterpret_cast<const std::uint8_t *>(serial_.data());
    // umockdev wants the P: path without "/sys" and the N: name without "/dev/", hence the
    // substr(4) and substr(5). The doubled backslashes leave a literal \n in the record, which
    // umockdev turns into the newline that ends the attribute's value.
    std::string record =
        std::string("P: ") + sys_path_.substr(4) + "\nN: " + node_.substr(5) + "\n" +
        "E: BUSNUM=" + three_digits(bus_) + "\nE: DEVNAME=" + node_ +
        "\nE: DEVNUM=" + three_digits(device_) +
        "\nE: DEVTYPE=usb_device\n"
        "E: DRIVER=usb\nE: ID_VENDOR_ID=0403\nE: ID_MODEL_ID=6001\nE: PRODUCT=403/6001/600\n"
        "E: SUBSYSTEM=usb\nE: TYPE=0/0/0\nE: MAJOR=189\nE: MINOR=" +
        minor +
        "\nA: bConfigurationValue=1\nA: bDeviceClass=00\nA: bMaxPacketSize0=8\n"
        "A: bNumConfigurations=1\nA: bNumInterfaces= 1\nA: bcdDevice=0600\nA: busnum=" +
        bus + "\\n\nH: descriptors=" + hex(descriptors(!serial_.empty())) +
        "\nA: dev=189:" + minor + "\nA: devnum=" + device +
        "\\n\nA: idProduct=6001\nA: idVendor=0403\n"
        "A: manufacturer=FTDI\nA: product=FT232R USB UART\n";
    // Has to agree with descriptors() above: an empty serial gives iSerialNumber 0 there and no
    // serial attribute here.
    if (!serial_.empty())
        record += "H: serial=" + hex(std::span(serial, serial_.size())) + "\n";
    return record + "A: speed=12\nA: version= 2.00\n";
}

// Detaches first, so that no new request arrives while the queues are emptied. After finish()
// attached_ is already false and the detach is skipped.
UsbfsDevice::~UsbfsDevice() {
    if (attached_) umockdev_testbed_detach_ioctl(testbed_, node_.c_str(), nullptr);
    if (handler_ != nullptr) g_object_unref(handler_);
    for (auto *queue : {&pending_in_, &done_})
        for (Urb &urb : *queue)
            forget(urb);
    if (owner_ != nullptr) g_object_unref(owner_);
}

bool UsbfsDevice::plug(std::string &error) {
    std::lock_guard lock(mutex_);
    // A scripted absence is not a failure to plug in: the device stays out of the testbed, the
    // call succeeds and the program runs without finding it. attached_ stays false, so finish()
    // and the destructor have nothing to detach.
    if (chip_.next_open_fault() == OpenFault::unplugged) return true;
    GError *failure = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, sysfs_record().c_str(), &failure)) {
        error = failure->message;
        g_error_free(failure);
        return false;
    }
    plugged_ = true;
    handler_ = umockdev_ioctl_base_new();
    // The handler carries a bare pointer to this object, so the object must stay at its address
    // for as long as the handler is attached.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(handle_ioctl), this);
    // umockdev 0.17 never says when a client goes away, so state left by an earlier
    // open file is tidied when the next one comes.
    g_signal_connect(handler_, "client-connected", G_CALLBACK(client_connected), this);
    if (!umockdev_testbed_attach_ioctl(testbed_, node_.c_str(), handler_, &failure)) {
        error = failure->message;
        g_error_free(failure);
        return false;
    }
    attached_ = true;
    prepare_next_open();
    return true;
}

// Closes the device to further requests, then saves and detaches. A second call returns early.
// Requests that still arrive between the unlock and the detach see finished_ and get ENODEV
// without reaching the chip.
void UsbfsDevice::finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        if (owner_ != nullptr) forget_owner();
        if (monitor_ != nullptr) monitor_->save();
    }
    // Outside the lock: umockdev may wait for a request in the handler to finish.
    if (attached_) umockdev_testbed_detach_ioctl(testbed_, node_.c_str(), nullptr);
    attached_ = false;
}

Nanos UsbfsDevice::modeled_time() {
    std::lock_guard lock(mutex_);
    return chip_.modeled_now();
}

// Puts the next open's scripted fault in place now, because a missing device or node makes libusb
// fail before it sends any ioctl that could be answered with an error. Callers hold mutex_.
void UsbfsDevice::prepare_next_open() {
    switch (chip_.next_open_fault()) {
    case OpenFault::unplugged:
        unplug();
        return;
    case OpenFault::node_missing:
        // As if the node were not ours to open: every libusb_open of it fails, so
        // libftdi1 says "libusb_open() failed" (its own open's scan: "usb_open() failed").
        remove_node();
        return;
    case OpenFault::detach_refused: // answered when libusb asks for the detach
    case OpenFault::none:
        return;
    }
}

// The node is a real file below the testbed's root directory, so the root goes in front of node_.
// The result of unlink is ignored: a node that is already gone is the state wanted.
void UsbfsDevice::remove_node() {
    gchar *root = umockdev_testbed_get_root_dir(testbed_);
    ::unlink((std::string(root) + node_).c_str());
    g_free(root);
}

void UsbfsDevice::unplug() {
    // Covers a device that was never added as well as one already removed, so the uevent is sent
    // at most once.
    if (!plugged_) return;
    plugged_ = false;
    // The uevent lets libusb's hotplug monitor drop the device from its list; without it
    // libusb would keep the device it enumerated at start and fail on the node instead.
    umockdev_testbed_uevent(testbed_, sys_path_.c_str(), "remove");
    // Comes after the uevent, since libudev builds that event from the device's entry in the
    // testbed's /sys.
    umockdev_testbed_remove_device(testbed_, sys_path_.c_str());
}

// Drops the references an Urb holds and clears it, so a repeated call does nothing. Copying an Urb
// takes no references of its own: when one moves between queues the references move along, and
// just one of the copies may be passed here.
void UsbfsDevice::forget(Urb &urb) {
    if (urb.buffer != nullptr) g_object_unref(urb.buffer);
    if (urb.urb != nullptr) g_object_unref(urb.urb);
    if (urb.client != nullptr) g_object_unref(urb.client);
    urb = Urb{};
}

// Needs a non-null owner_. Stands in for the kernel's release on close: the chip is told of a
// drop, not of a regular release.
void UsbfsDevice::forget_owner() {
    chip_.drop();
    g_object_unref(owner_);
    owner_ = nullptr;
}

void UsbfsDevice::on_connected(UMockdevIoctlClient *) {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    // service_in() fills just the front of pending_in_, so a read left by a closed file would
    // swallow console output meant for the new one. The stable partition keeps the remaining URBs
    // in submission order.
    for (auto *queue : {&pending_in_, &done_}) {
        const auto gone = std::stable_partition(queue->begin(), queue->end(), [](const Urb &urb) {
            return umockdev_ioctl_client_get_connected(urb.client) != FALSE;
        });
        for (auto it = gone; it != queue->end(); ++it)
            forget(*it);
        queue->erase(gone, queue->end());
    }
}

// Runs on umockdev's thread while the main thread may call finish() or modeled_time(), hence the
// lock. Each path completes the client exactly once; the program's ioctl stays blocked until that
// happens.
bool UsbfsDevice::on_ioctl(UMockdevIoctlClient *client) {
    std::lock_guard lock(mutex_);
    if (finished_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    // Read once per request, so an OUT transfer and the servicing of reads right after it work
    // with the same instant.
    const Clock::time_point now = Clock::now();
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
        // Without NO_PACKET_SIZE_LIM libusb cuts bulk transfers into 16 KiB URBs.
        const std::uint32_t caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        UMockdevIoctlData *out = pointed_to(arg, 0, sizeof caps);
        if (out == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return true;
        }
        std::memcpy(out->data, &caps, sizeof caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(out);
        return true;
    }
    case USBDEVFS_GETDRIVER: // no kernel driver bound (ftdi_sio is not loaded)
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return true;
    case USBDEVFS_IOCTL: // libusb's only use: detaching a kernel driver
        // libusb asks for the detach before the claim, so the open under way is not yet counted
        // and next_open_fault() still describes it. ENODATA means there is no driver to detach.
        umockdev_ioctl_client_complete(
            client, -1, chip_.next_open_fault() == OpenFault::detach_refused ? EPERM : ENODATA);
        return true;
    case USBDEVFS_CLAIMINTERFACE: {
        const int error = claim(client);
        umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
        return true;
    }
    case USBDEVFS_RELEASEINTERFACE: {
        const int error = release(client);
        umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
        return true;
    }
    case USBDEVFS_SUBMITURB:
        submit(client, now);
        return true;
    case USBDEVFS_REAPURB: // libusb never waits in the kernel; the handler may not wait either
    case USBDEVFS_REAPURBNDELAY:
        reap(client, now);
        return true;
    case USBDEVFS_DISCARDURB:
        discard(client);
        return true;
    // Accepted without any effect on the chip, its claim or the queued URBs.
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_RESET:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
}

// Claiming again from the file that already owns the interface succeeds without counting as
// another open. Otherwise the chip decides, after a stale owner has been cleared away.
int UsbfsDevice::claim(UMockdevIoctlClient *client) {
    if (owner_ == client) return 0;
    // A file that holds the claim but is closed has been released by the kernel.
    if (owner_ != nullptr && !umockdev_ioctl_client_get_connected(owner_)) forget_owner();
    const int error = chip_.claim();
    // Ownership follows the chip's state as well as the return value. The reference keeps the
    // client object alive, so that later comparisons with owner_ cannot match a new client at a
    // reused address.
    if (error == 0 && chip_.claimed()) {
        owner_ = client;
        g_object_ref(owner_);
    }
    // The chip has counted this open, so if it left the interface unclaimed, the fault looked up
    // now is that of the following open.
    if (!chip_.claimed()) prepare_next_open();
    return error;
}

int UsbfsDevice::release(UMockdevIoctlClient *client) {
    if (owner_ != client) return EINVAL;
    const int error = chip_.release();
    g_object_unref(owner_);
    owner_ = nullptr;
    prepare_next_open();
    // The claim is gone even when the chip reports an error; the error is just passed on to the
    // caller.
    return error;
}

// Success here means that the URB was accepted. How the transfer itself went is in the URB's
// status, which the client sees when it reaps it.
void UsbfsDevice::submit(UMockdevIoctlClient *client, Clock::time_point now) {
    UMockdevIoctlData *urb_data =
        pointed_to(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb));
    if (urb_data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    const usbdevfs_urb &urb = urb_struct(urb_data);
    // A negative length counts as 0, and a zero-length URB gets no buffer: the chip is then handed
    // an empty span.
    const auto length = static_cast<std::size_t>(std::max(urb.buffer_length, 0));
    Urb entry;
    entry.urb = urb_data;
    entry.client = client;
    // The queues outlive this call, and reap(), discard() and on_connected() all look at the
    // client later.
    g_object_ref(client);
    if (length > 0) {
        entry.buffer = pointed_to(urb_data, offsetof(usbdevfs_urb, buffer), length);
        if (entry.buffer == nullptr) {
            forget(entry);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
    }
    const std::span<std::uint8_t> buffer = entry.buffer != nullptr
                                               ? std::span<std::uint8_t>(entry.buffer->data, length)
                                               : std::span<std::uint8_t>();
    const bool bulk = urb.type == USBDEVFS_URB_TYPE_BULK;
    // usbfs wants the interface claimed by this file before its endpoints are used.
    if (bulk && owner_ != client && (urb.endpoint == endpoint_in || urb.endpoint == endpoint_out)) {
        forget(entry);
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return;
    }
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL && urb.endpoint == 0) {
        // complete() passes entry's references on to done_, so entry must not be forgotten
        // afterwards. The same goes for the OUT branch.
        complete(entry, chip_.control(buffer));
    } else if (bulk && urb.endpoint == endpoint_out) {
        complete(entry, chip_.bulk_out(buffer, now));
        service_in(now); // the console may have answered
    } else if (bulk && urb.endpoint == endpoint_in) {
        entry.in.capacity = length;
        // Queued even if data is already there, so that reads are filled in the order they were
        // submitted; service_in() may finish it at once.
        pending_in_.push_back(entry);
        service_in(now);
    } else {
        forget(entry);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Stops at the first read that cannot be completed yet. Those behind it wait even if data arrives,
// which keeps the console's bytes in order across transfers.
void UsbfsDevice::service_in(Clock::time_point now) {
    Completion done;
    while (!pending_in_.empty() && chip_.fill(pending_in_.front().in, now, done)) {
        Urb finished = pending_in_.front();
        pending_in_.pop_front();
        complete(finished, done);
    }
}

void UsbfsDevice::complete(Urb &urb, const Completion &done) {
    usbdevfs_urb &header = urb_struct(urb.urb);
    const std::vector<std::uint8_t> &in = urb.in.bytes;
    // in.bytes is filled for IN transfers; a control reply is already in the buffer, written there
    // through the span given to the chip. The copy is cut to the buffer's size.
    if (!in.empty() && urb.buffer != nullptr)
        std::copy_n(
            in.begin(),
            std::min<std::size_t>(in.size(), static_cast<std::size_t>(urb.buffer->data_len)),
            urb.buffer->data);
    header.status = done.status;
    header.actual_length = static_cast<int>(done.length);
    done_.push_back(urb);
}

void UsbfsDevice::reap(UMockdevIoctlClient *client, Clock::time_point now) {
    // Nothing else wakes a waiting read as time passes: libusb's repeated reaping is what lets the
    // chip deliver output that has become due.
    service_in(now);
    // Takes the client's oldest finished URB and passes over those of other open files.
    const auto found = std::find_if(done_.begin(), done_.end(),
                                    [client](const Urb &urb) { return urb.client == client; });
    if (found == done_.end()) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    Urb urb = *found;
    done_.erase(found);
    UMockdevIoctlData *slot = pointed_to(umockdev_ioctl_client_get_arg(client), 0, sizeof(void *));
    if (slot == nullptr) {
        forget(urb);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // The client expects the address of its own URB back. Status, length and buffer contents go
    // with the completion below, so the URB's references are dropped after it.
    umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(slot);
    forget(urb);
}

void UsbfsDevice::discard(UMockdevIoctlClient *client) {
    // The argument is the URB's address in the client, not a pointer to it.
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    // Starts at 0 so that an argument shorter than a pointer leaves the remaining bytes defined.
    gulong address = 0;
    std::memcpy(&address, arg->data,
                std::min(sizeof address, static_cast<std::size_t>(arg->data_len)));
    // Searching pending_in_ is enough, because control and OUT transfers are finished before
    // submit() returns.
    const auto found = std::find_if(pending_in_.begin(), pending_in_.end(), [&](const Urb &urb) {
        return urb.client == client && urb.urb->client_addr == address;
    });
    if (found == pending_in_.end()) {
        // Already finished: libusb reaps it as it is.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    Urb urb = *found;
    pending_in_.erase(found);
    chip_.cancel(urb.in);
    // A cancelled read still delivers its packets so far: two full ones give an actual_length of
    // 128, of which 124 bytes are data. libusb takes -ENOENT as cancelled and collects the URB
    // with its next reap.
    complete(urb, {-ENOENT, urb.in.bytes.size()});
    umockdev_ioctl_client_complete(client, 0, 0);
}

} // namespace vconsole::usb
