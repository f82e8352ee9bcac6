// Installing a firmware image into a receiver: the image's name chooses the path (in-system
// programming over the parallel port for "ZEV-1", the serial loader for "ZEV-A"), the image
// is read and checked, and the path runs on the caller's thread, reporting to its host.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/portio/port_io.h"
#include "util/firmware/update_host.h"
#include "util/serial/serial_port.h"

namespace zev::firmware {

enum class Outcome {
    NotAnImage,     // the name selects no receiver: nothing was done
    InvalidImage,   // refused before any port was touched
    Installed,      // programmed and verified
    NoTarget,       // no "ZEV-1" on either parallel port
    PortNotOpened,  // the serial port could not be opened
    UpdateFailed,   // a verify difference, a write that never ended, or a wrong loader reply
    Aborted,        // the abort flag went up
};

inline constexpr std::string_view kWaitingStatus = "Aguardando...";
inline constexpr std::string_view kProgrammingStatus = "Atualizando firmware...";
inline constexpr std::string_view kVerifyingStatus = "Verificando atualização...";
inline constexpr std::string_view kSuccessStatus = "Atualização feita com sucesso !";
inline constexpr std::string_view kUpdateFailedMessage = "Erro na atualização !!!";
// Asked before a write that began with the erase of the receiver's program is stopped.
inline constexpr std::string_view kStopWriteQuestion =
    "O programa do receptor já foi apagado: se a atualização for interrompida, o receptor "
    "ficará sem firmware até que ela seja repetida.\n\nInterromper a atualização?";
// Shown when an update ended, stopped or failed, after that erase.
inline constexpr std::string_view kWithoutFirmwareStatus =
    "Atualização incompleta: o receptor está sem firmware até que a atualização seja repetida.";

// What the user is asked to do before each path starts: a title and a text.
struct Instructions {
    std::string_view title;
    std::string_view text;
};
inline constexpr Instructions kZev1Instructions{
    "Atualização de firmware ZEV-1",
    "Conecte o cabo de programação e\r\nmantenha o ZEV-1 desligado."};
inline constexpr Instructions kZevAInstructions{
    "Atualização de firmware ZEV-A",
    "Conecte o cabo de comunicação e\r\nmantenha o ZEV-A desligado.\r\n\r\nApós precionar Ok "
    "ligue o ZEV-A"};

// The ports an update may use. The serial port is opened on `serialDevice` by the "ZEV-A"
// path and closed when it ends.
struct UpdatePorts {
    platform::PortIo& parallel;
    serial::SerialPort& serial;
    std::string serialDevice;
};

// Reads the image and runs its path. A refused image is reported (beep and status) before
// any port is touched. An update that ended after the receiver's program was erased without
// installing the new one says so in the status (kWithoutFirmwareStatus), and the host's
// withoutFirmware() stays true. Throws std::runtime_error when the file cannot be read.
Outcome installImage(const std::filesystem::path& image, UpdatePorts ports, UpdateHost& host);

// A failed update: beep, the message kUpdateFailedMessage, the abort flag up.
Outcome reportUpdateFailure(UpdateHost& host);

// A short English description of an outcome, for the command-line tool.
std::string_view describe(Outcome outcome);

}  // namespace zev::firmware
