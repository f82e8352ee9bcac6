/*
 * Plays the serial loader one byte at a time. receive() ignores every byte until the attention
 * byte opens a session. It then gathers each command letter and its arguments in m_command, and
 * calls execute() only once the last argument has arrived. execute() works on a page buffer, the
 * memory and a current byte address: WriteWord fills the buffer, Program ANDs the buffer into the
 * page holding the address and resets the buffer to erased bytes, and Read returns one memory
 * byte. Quit ends the session and raises a flag that takeQuit() clears once.
 */
#include "sim/receiver/loader.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace zev::sim {

namespace {

using loader::Command;

// Line noise while the receiver powers up.
constexpr std::uint8_t kNoiseByte = 0xF0;
constexpr std::size_t kNoiseAfter = 3;
// What the loader answers to a command it does not take.
constexpr std::uint8_t kRejected = '?';

}  // namespace

SimulatedLoader::SimulatedLoader(LoaderOptions options)
    : m_options(std::move(options)),
      m_memory(loader::kMemorySize),
      m_pageBuffer(loader::kPageSize, loader::kErasedByte) {
    // An older firmware in place, so that a page the utility does not erase shows.
    for (std::size_t i = 0; i < m_memory.size(); ++i) {
        m_memory[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
}

std::vector<std::uint8_t> SimulatedLoader::announcement() {
    std::vector<std::uint8_t> bytes(loader::kAnnouncement.begin(), loader::kAnnouncement.end());
    // The counter starts at 1 and end() never resets it, so noisyAnnouncements = 2 garbles the
    // first two announcements of the whole run and none after them.
    if (++m_announcements <= m_options.noisyAnnouncements) {
        bytes.insert(bytes.begin() + kNoiseAfter, kNoiseByte);
    }
    return bytes;
}

void SimulatedLoader::end() {
    m_inSession = false;
    m_command.clear();
}

std::vector<std::uint8_t> SimulatedLoader::receive(std::uint8_t byte) {
    if (!m_inSession) {
        // Before the session only the attention byte counts.
        if (byte != loader::letterByte(Command::Attention)) {
            return {};
        }
        m_inSession = true;
        // Numbering restarts with each session, so wrongReplyAt counts the attention byte of the
        // current session as command 1.
        m_commands = 0;
    }
    m_command.push_back(byte);
    // The size passes the argument count only once every argument is in: Address and WriteWord
    // execute on their third byte, every other letter on its first.
    if (m_command.size() <= argumentCount(m_command.front())) {
        return {};
    }
    std::vector<std::uint8_t> reply = execute();
    m_command.clear();
    // Only the last reply byte is replaced, so a Read still delivers its data byte and only its
    // acknowledgement turns wrong.
    if (++m_commands == m_options.wrongReplyAt && !reply.empty()) {
        reply.back() = kRejected;
    }
    return reply;
}

std::size_t SimulatedLoader::argumentCount(std::uint8_t letter) const {
    const auto command = static_cast<Command>(letter);
    return command == Command::Address || command == Command::WriteWord ? 2 : 0;
}

std::vector<std::uint8_t> SimulatedLoader::execute() {
    const auto command = static_cast<Command>(m_command.front());
    const std::uint8_t reply = loader::replyTo(command);
    // The address rounded down to a page boundary; Erase and Program act on this whole page, while
    // Read and WriteWord use m_address itself.
    const std::size_t page = m_address - m_address % loader::kPageSize;
    switch (command) {
        case Command::Attention:
            return {reply};
        case Command::Address:
            // The first argument byte is the high byte: arguments 0x12 0x34 set byte address
            // 0x1234.
            m_address = std::size_t{m_command[1]} << 8 | m_command[2];
            return {reply};
        case Command::Erase:
            if (!pageInMemory()) {
                return {kRejected};
            }
            std::fill_n(m_memory.begin() + static_cast<std::ptrdiff_t>(page), loader::kPageSize,
                        loader::kErasedByte);
            return {reply};
        case Command::WriteWord: {
            // The memory is little-endian: the low byte at the even address.
            const std::size_t at = m_address % loader::kPageSize;
            m_pageBuffer[at] = m_command[2];
            // The first argument byte is the word's high byte and goes to the odd address; the
            // modulo wraps an odd position at the page's end back to buffer index 0.
            m_pageBuffer[(at + 1) % loader::kPageSize] = m_command[1];
            m_address += 2;
            return {reply};
        }
        case Command::Program:
            if (!pageInMemory()) {
                return {kRejected};
            }
            // Programming only clears bits: a page that was not erased keeps old ones.
            for (std::size_t i = 0; i < loader::kPageSize; ++i) {
                std::uint8_t& cell = m_memory[page + i];
                cell &= m_pageBuffer[i];
                // The flip comes after the AND and happens on every Program of that page, so the
                // byte stays wrong however often it is rewritten.
                if (m_options.corruptedByte == page + i) {
                    cell ^= 0x01;
                }
            }
            std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), loader::kErasedByte);
            return {reply};
        case Command::Read: {
            // Outside the memory a read gives the erased byte instead of indexing past the end,
            // and the address still advances.
            const std::uint8_t data = pageInMemory() ? m_memory[m_address] : loader::kErasedByte;
            ++m_address;
            return {data, reply};
        }
        case Command::Quit:
            end();
            m_quit = true;
            return {reply};
    }
    // The cast accepts any letter, so a letter without a case lands here; it took no arguments and
    // is simply rejected.
    return {kRejected};
}

std::vector<std::uint8_t> SimulatedLoader::imageOrder() const {
    std::vector<std::uint8_t> image(m_memory.size());
    for (std::size_t at = 0; at + 1 < m_memory.size(); at += 2) {
        // Swaps each little-endian pair, so memory bytes 0x34 0x12 at addresses 0 and 1 become
        // 0x12 0x34 in the image.
        image[at] = m_memory[at + 1];
        image[at + 1] = m_memory[at];
    }
    return image;
}

void SimulatedLoader::saveFlash() const {
    if (m_options.flashFile.empty()) {
        return;
    }
    const std::vector<std::uint8_t> image = imageOrder();
    std::ofstream out(m_options.flashFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // A failed open or write leaves the stream failed, and this check turns that into the
    // documented exception.
    if (!out) {
        throw std::runtime_error("cannot write the flash file " + m_options.flashFile.string());
    }
}

}  // namespace zev::sim
