// Programming the "ZEV-A" through its serial loader: wait for the loader's announcement, then
// erase, fill and program every page, read the whole memory back and compare it, and quit.
// Every byte waits for the line or for the abort flag, without a timeout: the user ends a
// stuck transfer with "Sair".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/loader_protocol.h"
#include "util/firmware/update.h"

namespace zev::firmware {

inline constexpr std::string_view kPortNotOpenedMessage = "Não foi possível abrir a porta serial !";
inline constexpr std::string_view kSwitchOnStatus = "Ligue agora o ZEV-A";
inline constexpr std::string_view kReadingImageStatus = "Lendo arquivo...";

// Finds the loader's announcement in the received bytes: the five characters in a row, any
// other byte ending the match and a "Z" always starting a new one.
class AnnouncementMatcher {
  public:
    // True when `byte` completes the announcement.
    bool feed(std::uint8_t byte);

  private:
    std::size_t m_matched = 0;
};

class SerialLoaderClient {
  public:
    SerialLoaderClient(serial::SerialPort& port, UpdateHost& host);

    // Opens `device`, waits for the loader and installs `image` (kZevAImageSize bytes as
    // programmed); the port is closed again on every return.
    Outcome program(std::span<const std::uint8_t> image, const std::string& device);

  private:
    void waitForLoader();
    void writePages(std::span<const std::uint8_t> image);
    void verify(std::span<const std::uint8_t> image);
    // Sends the command with its arguments and checks the loader's reply.
    void command(loader::Command command, std::span<const std::uint8_t> arguments = {});
    void setAddress(std::size_t address);
    std::uint8_t readNext();
    void expectReply(std::uint8_t expected);
    // The line's primitives; both throw once the abort flag is up.
    void sendByte(std::uint8_t byte);
    std::uint8_t receiveByte();

    serial::SerialPort& m_port;
    UpdateHost& m_host;
};

}  // namespace zev::firmware
