#include "rinex/conversion.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "format/log_format.h"
#include "rinex/log_scanner.h"
#include "rinex/navigation.h"
#include "rinex/observation.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBlocksPerProgressStep = 100;
constexpr std::size_t kBodyChunk = std::size_t{1} << 20;  // body text buffered before writing

// A file written through stdio; every failure is a ConversionError naming the file.
class OutputFile {
  public:
    enum class Mode { Replace, CreateNew };

    OutputFile(fs::path path, Mode mode) : m_path(std::move(path)) {
        m_file = std::fopen(m_path.c_str(), mode == Mode::Replace ? "wb" : "wbx");
        if (m_file == nullptr && mode == Mode::Replace) {
            throw ConversionError("cannot create " + m_path.string());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }

    bool isOpen() const { return m_file != nullptr; }
    const fs::path& path() const { return m_path; }

    void write(std::string_view text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) {
            throw ConversionError("cannot write " + m_path.string());
        }
    }
    void flush() {
        if (std::fflush(m_file) != 0) {
            throw ConversionError("cannot write " + m_path.string());
        }
    }
    void close() {
        std::FILE* file = std::exchange(m_file, nullptr);
        if (file != nullptr && std::fclose(file) != 0) {
            throw ConversionError("cannot write " + m_path.string());
        }
    }

  private:
    fs::path m_path;
    std::FILE* m_file = nullptr;
};

// The observation body, written while scanning to a file of its own beside the observation
// file under a name that no existing file has; removed when the conversion ends either way.
class BodyFile {
  public:
    explicit BodyFile(const fs::path& observation) {
        for (int attempt = 0; attempt < 10000; ++attempt) {
            auto candidate = observation;
            candidate += ".body" + std::to_string(attempt);
            m_file = std::make_unique<OutputFile>(candidate, OutputFile::Mode::CreateNew);
            if (m_file->isOpen()) {
                return;
            }
            std::error_code ignored;
            if (!fs::exists(candidate, ignored)) {
                break;
            }
        }
        throw ConversionError("cannot create a temporary file beside " + observation.string());
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;
    ~BodyFile() {
        const fs::path path = m_file->path();
        m_file.reset();
        std::error_code ignored;
        fs::remove(path, ignored);
    }

    OutputFile& file() { return *m_file; }

  private:
    std::unique_ptr<OutputFile> m_file;
};

std::vector<std::uint8_t> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw ConversionError("cannot read " + path.string());
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    std::vector<std::uint8_t> bytes(size);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw ConversionError("cannot read " + path.string());
    }
    return bytes;
}

// Writes the header and then the body behind it.
void assembleObservation(const fs::path& path, const std::string& header, BodyFile& body) {
    body.file().close();
    std::FILE* in = std::fopen(body.file().path().c_str(), "rb");
    if (in == nullptr) {
        throw ConversionError("cannot read " + body.file().path().string());
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closeIn(in, &std::fclose);
    OutputFile out(path, OutputFile::Mode::Replace);
    out.write(header);
    std::vector<char> chunk(kBodyChunk);
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in)) {
        out.write({chunk.data(), got});
    }
    if (std::ferror(in)) {
        throw ConversionError("cannot read " + body.file().path().string());
    }
    out.close();
}

}  // namespace

LocalDateTime localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

double radiansFromDms(double degrees, double minutes, double seconds, bool positive) {
    const long double angle =
        (static_cast<long double>(degrees) + minutes / 60.0L + seconds / 3600.0L) *
        std::numbers::pi_v<long double> / 180.0L;
    return static_cast<double>(positive ? angle : -angle);
}

OutputPaths outputPathsFor(const fs::path& log, const fs::path& outputDir, int year) {
    std::string name = log.filename().string();
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && name.size() - dot == 4) {
        name.resize(dot + 1);  // the extension letters go, the dot stays
    } else {
        name += '.';
    }
    text::appendTwoDigits(name, year);
    const fs::path folder = outputDir.empty() ? log.parent_path() : outputDir;
    return {folder / (name + "O"), folder / (name + "N")};
}

Summary convert(const fs::path& log, const Options& options, Progress& progress) {
    Summary summary;
    summary.paths = outputPathsFor(log, options.outputDir, options.conversionTime.year);
    const std::vector<std::uint8_t> bytes = readWholeFile(log);

    OutputFile navigation(summary.paths.navigation, OutputFile::Mode::Replace);
    OutputFile(summary.paths.observation, OutputFile::Mode::Replace).close();
    BodyFile body(summary.paths.observation);

    navigation.write(navigationHeader(options.header, options.conversionTime));
    navigation.flush();

    EpochCalendar calendar(firstPosition(bytes));
    ObservationWriter observation(options, calendar, bytes);
    BlockScanner scanner(bytes);
    std::uint32_t blockCount = 1;
    std::string bodyText;
    bodyText.reserve(kBodyChunk + 4096);
    std::string record;

    progress.percentDone(0);
    while (!(summary.cancelled = progress.cancelRequested())) {
        const auto frame = scanner.next();
        if (!frame) {
            break;
        }
        if (++blockCount % kBlocksPerProgressStep == 0) {
            progress.percentDone(
                static_cast<int>(std::lround(static_cast<double>(scanner.position()) * 100.0 /
                                             static_cast<double>(bytes.size()))));
        }
        if (!frame->checksumOk && needsChecksum(frame->id)) {
            continue;
        }
        switch (static_cast<log::BlockId>(frame->id)) {
            case log::BlockId::Identification:
                observation.identification(frame->block);
                break;
            case log::BlockId::Event:
                observation.event(frame->block, scanner.position(), bodyText);
                break;
            case log::BlockId::Position:
                observation.position(frame->block);
                break;
            case log::BlockId::Measurements:
                observation.measurements(frame->block, bodyText);
                progress.epochCounted(observation.epochsSincePointStart());
                break;
            case log::BlockId::Ephemeris:
                record.clear();
                if (appendEphemeris(frame->block, calendar, record)) {
                    navigation.write(record);
                    navigation.flush();
                    ++summary.ephemerides;
                }
                break;
            default:
                break;
        }
        if (bodyText.size() >= kBodyChunk) {
            body.file().write(bodyText);
            bodyText.clear();
        }
    }

    observation.finishBody(bodyText);
    body.file().write(bodyText);
    assembleObservation(summary.paths.observation, observation.header(options.conversionTime),
                        body);
    navigation.close();
    if (!summary.cancelled) {
        progress.percentDone(100);
    }

    summary.epochs = observation.epochs();
    summary.satellites = observation.satellites();
    summary.firstEpoch = observation.firstEpoch();
    summary.lastEpoch = observation.lastEpoch();
    return summary;
}

}  // namespace zev::rinex
