/*
 * Runs the loader sequence in a fixed order: waitForLoader, writePages, verify and the quit
 * command, all built on command, setAddress and readNext over sendByte and receiveByte. A wrong
 * reply or the abort flag throws Stopped from wherever it arises, and program catches it, so the
 * port is closed after success and failure alike.
 */
#include "util/firmware/serial_loader.h"

#include <array>
#include <thread>

#include "util/firmware/firmware_image.h"

namespace zev::firmware {

namespace {

using namespace std::chrono_literals;
using loader::Command;

constexpr std::uint32_t kBaudRate = 115200;
// Longest wait on the line between two passes that let the user interface handle events.
constexpr auto kPollWait = 5ms;
constexpr std::size_t kWordsPerPage = loader::kPageSize / 2;
constexpr int kHalfProgress = 50;

// Ends the sequence from inside it; the outcome has been reported where it arose.
struct Stopped {
    Outcome outcome;
};

}  // namespace

// A byte equal to the first character always restarts the count at one, and any other mismatch
// drops it to zero. A full match resets the count, so the next call starts a new search.
bool AnnouncementMatcher::feed(std::uint8_t byte) {
    if (byte == static_cast<std::uint8_t>(loader::kAnnouncement.front())) {
        m_matched = 1;
    } else if (m_matched > 0 &&
               byte == static_cast<std::uint8_t>(loader::kAnnouncement[m_matched])) {
        ++m_matched;
    } else {
        m_matched = 0;
    }
    if (m_matched == loader::kAnnouncement.size()) {
        m_matched = 0;
        return true;
    }
    return false;
}

SerialLoaderClient::SerialLoaderClient(serial::SerialPort& port, UpdateHost& host)
    : m_port(port), m_host(host) {}

Outcome SerialLoaderClient::program(std::span<const std::uint8_t> image,
                                    const std::string& device) {
    if (!m_port.open(
            {.device = device, .baudRate = kBaudRate, .flowControl = serial::FlowControl::None})) {
        m_host.beep();
        m_host.showMessage(kPortNotOpenedMessage);
        return Outcome::PortNotOpened;
    }
    Outcome outcome = Outcome::Installed;
    try {
        waitForLoader();
        writePages(image);
        verify(image);
        m_host.setWithoutFirmware(false);
        command(Command::Quit);
        m_host.beep();
        m_host.showStatus(kSuccessStatus);
    } catch (const Stopped& stopped) {
        outcome = stopped.outcome;
    }
    m_port.close();
    return outcome;
}

// Repeated until the loader answers the attention byte: the receiver may still be off, or
// switched on while a previous announcement was on its way.
void SerialLoaderClient::waitForLoader() {
    m_host.showStatus(kSwitchOnStatus);
    for (;;) {
        m_port.purge();
        AnnouncementMatcher matcher;
        while (!matcher.feed(receiveByte())) {
        }
        sendByte(loader::letterByte(Command::Attention));
        if (receiveByte() == loader::replyTo(Command::Attention)) {
            return;
        }
    }
}

void SerialLoaderClient::writePages(std::span<const std::uint8_t> image) {
    m_host.showStatus(kProgrammingStatus);
    m_host.setProgress(0);
    for (std::size_t page = 0; page < image.size(); page += loader::kPageSize) {
        setAddress(page);
        // Raised before each page's erase; only program clears it, after verify succeeds.
        m_host.setWithoutFirmware(true);
        command(Command::Erase);
        setAddress(page);
        for (std::size_t word = 0; word < kWordsPerPage; ++word) {
            const std::size_t at = page + 2 * word;
            command(Command::WriteWord, std::array{image[at], image[at + 1]});
        }
        setAddress(page);
        command(Command::Program);
        // With four pages the bar shows 12, 25, 37 and 50: each page adds its share of the first
        // half.
        m_host.setProgress(
            static_cast<int>((page + loader::kPageSize) * kHalfProgress / image.size()));
    }
}

// The loader reads its memory in address order: per word the low byte, then the high byte.
void SerialLoaderClient::verify(std::span<const std::uint8_t> image) {
    m_host.showStatus(kVerifyingStatus);
    setAddress(0);
    const std::size_t words = image.size() / 2;
    for (std::size_t word = 0; word < words; ++word) {
        const std::uint8_t low = readNext();
        const std::uint8_t high = readNext();
        // The image holds each word high byte first, so the low byte read is compared with the odd
        // index.
        if (low != image[2 * word + 1] || high != image[2 * word]) {
            throw Stopped{reportUpdateFailure(m_host)};
        }
        // The last word gives 50 + 50 = 100.
        m_host.setProgress(kHalfProgress + static_cast<int>((word + 1) * kHalfProgress / words));
    }
}

void SerialLoaderClient::command(Command command, std::span<const std::uint8_t> arguments) {
    sendByte(loader::letterByte(command));
    for (const std::uint8_t byte : arguments) {
        sendByte(byte);
    }
    expectReply(loader::replyTo(command));
}

void SerialLoaderClient::setAddress(std::size_t address) {
    // The high byte goes first and only the low 16 bits are kept: 0x0180 goes out as 0x01, 0x80.
    command(Command::Address, std::array{static_cast<std::uint8_t>(address >> 8),
                                         static_cast<std::uint8_t>(address)});
}

std::uint8_t SerialLoaderClient::readNext() {
    sendByte(loader::letterByte(Command::Read));
    // The data byte comes before the reply byte.
    const std::uint8_t data = receiveByte();
    expectReply(loader::replyTo(Command::Read));
    return data;
}

void SerialLoaderClient::expectReply(std::uint8_t expected) {
    if (receiveByte() != expected) {
        // reportUpdateFailure also raises the abort flag, so the window closes once the update
        // returns.
        throw Stopped{reportUpdateFailure(m_host)};
    }
}

void SerialLoaderClient::sendByte(std::uint8_t byte) {
    for (;;) {
        // Events and the abort flag are checked before every attempt, so "Sair" also stops a line
        // that never accepts the byte; a refused write is retried after 5 ms.
        m_host.pumpEvents();
        if (m_host.aborted()) {
            throw Stopped{Outcome::Aborted};
        }
        if (m_port.writeByte(byte)) {
            return;
        }
        std::this_thread::sleep_for(kPollWait);
    }
}

std::uint8_t SerialLoaderClient::receiveByte() {
    for (;;) {
        m_host.pumpEvents();
        if (m_host.aborted()) {
            throw Stopped{Outcome::Aborted};
        }
        if (const auto byte = m_port.readByte()) {
            return *byte;
        }
        // There is no timeout: only a byte or the abort flag ends this loop.
        m_port.waitForInput(kPollWait);
    }
}

}  // namespace zev::firmware
