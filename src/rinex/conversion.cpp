#include "rinex/conversion.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "gnss/week.h"
#include "platform/path_text.h"
#include "rawlog/block_scanner.h"
#include "rawlog/log_clock.h"
#include "rawlog/log_file.h"
#include "rinex/log_scanner.h"
#include "rinex/navigation.h"
#include "rinex/observation.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kBlocksPerProgressStep = 100;
constexpr std::size_t kBodyBuffer = std::size_t{1} << 20;  // stdio buffer of the body [bytes]
constexpr int kTemporaryNameAttempts = 10000;

// fopen on a path in the system's own encoding: wide on Windows, where a narrow name would lose
// every character outside the code page.
std::FILE* openFile(const fs::path& path, std::string_view mode) {
#if defined(_WIN32)
    const std::wstring wideMode(mode.begin(), mode.end());
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), std::string(mode).c_str());
#endif
}

// A file written through stdio; every failure is a ConversionError naming the file.
class OutputFile {
  public:
    enum class Mode { Replace, CreateNew };

    OutputFile(fs::path path, Mode mode) : m_path(std::move(path)) {
        m_file = openFile(m_path, mode == Mode::Replace ? "wb" : "wbx");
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

    // Before the first write: buffer `bytes` in memory between writes to the disk.
    void bufferBy(std::size_t bytes) {
        m_buffer = std::make_unique<char[]>(bytes);
        std::setvbuf(m_file, m_buffer.get(), _IOFBF, bytes);
    }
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
    std::unique_ptr<char[]> m_buffer;  // of the stream, when bufferBy set one
    std::FILE* m_file = nullptr;
};

// The whole log (rawlog/log_file.h says what can be one).
std::vector<std::uint8_t> readWholeFile(const fs::path& path) {
    if (const auto reason = rawlog::notALogFile(path)) {
        throw ConversionError(path.string() + " " + *reason);
    }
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

// A name beside `path` that no file had, reserved by creating it empty.
fs::path reserveTemporaryName(const fs::path& path) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        auto candidate = path;
        candidate += ".body" + std::to_string(attempt);
        OutputFile file(candidate, OutputFile::Mode::CreateNew);
        if (file.isOpen()) {
            file.close();
            return candidate;
        }
        std::error_code ignored;
        if (!fs::exists(candidate, ignored)) {
            break;
        }
    }
    throw ConversionError("cannot create a temporary file beside " + path.string());
}

// Puts the header in front of the body written to `path`: the body moves to a temporary name,
// `path` is written anew with the header and the body, and the temporary file goes. Until the
// copy is complete the body stays on disk under one of the two names.
void placeHeader(const fs::path& path, const std::string& header) {
    const fs::path temporary = reserveTemporaryName(path);
    std::error_code error;
    fs::rename(path, temporary, error);
    if (error) {
        fs::remove(temporary, error);
        throw ConversionError("cannot rename " + path.string());
    }
    std::FILE* in = openFile(temporary, "rb");
    if (in == nullptr) {
        throw ConversionError("cannot read " + temporary.string());
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closeIn(in, &std::fclose);
    OutputFile out(path, OutputFile::Mode::Replace);
    out.write(header);
    std::vector<char> chunk(kBodyBuffer);
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in)) {
        out.write({chunk.data(), got});
    }
    if (std::ferror(in)) {
        throw ConversionError("cannot read " + temporary.string());
    }
    out.close();
    closeIn.reset();
    fs::remove(temporary, error);
}

// The scan of the whole log, up to a cancel: each accepted block goes to its writer, and the body
// text of each block to the observation file at once.
struct LogScan {
    Bytes bytes;
    const EpochCalendar& calendar;
    ObservationWriter& observation;
    OutputFile& navigation;
    OutputFile& body;
    bool cancelled = false;
    std::uint64_t ephemerides = 0;

    void run(Progress& progress) {
        rawlog::BlockScanner scanner(bytes);
        std::uint32_t blockCount = 1;
        std::string bodyText;
        progress.percentDone(0);
        while (!(cancelled = progress.cancelRequested())) {
            const auto frame = scanner.next();
            if (!frame) {
                break;
            }
            if (++blockCount % kBlocksPerProgressStep == 0) {
                // The read position just behind the block header.
                const std::size_t position = frame->offset + log::kHeaderSize;
                progress.percentDone(static_cast<int>(std::lround(
                    static_cast<double>(position) * 100.0 / static_cast<double>(bytes.size()))));
            }
            if (rawlog::accepted(*frame)) {
                handle(*frame, scanner.position(), bodyText, progress);
                body.write(bodyText);
                bodyText.clear();
            }
        }
    }

    // `resumeOffset`: the log offset just behind the block.
    void handle(const rawlog::Frame& frame, std::size_t resumeOffset, std::string& bodyText,
                Progress& progress) {
        switch (static_cast<log::BlockId>(frame.id)) {
            case log::BlockId::Identification:
                observation.identification(frame.block);
                break;
            case log::BlockId::Event:
                observation.event(frame.block, resumeOffset, bodyText);
                break;
            case log::BlockId::Position:
                observation.position(frame.block);
                break;
            case log::BlockId::Measurements:
                observation.measurements(frame.block, bodyText);
                progress.epochCounted(observation.epochsSincePointStart());
                break;
            case log::BlockId::Ephemeris:
                writeEphemeris(frame.block);
                break;
            default:
                break;
        }
    }

    void writeEphemeris(Bytes block) {
        std::string record;
        if (appendEphemeris(block, calendar, record)) {
            navigation.write(record);
            navigation.flush();
            ++ephemerides;
        }
    }
};

}  // namespace

double radiansFromDms(double degrees, double minutes, double seconds, bool positive) {
    const long double angle =
        (static_cast<long double>(degrees) + minutes / 60.0L + seconds / 3600.0L) *
        gps::kPiExtended / 180.0L;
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
    return {folder / platform::pathFromText(name + "O"),
            folder / platform::pathFromText(name + "N")};
}

Summary convert(const fs::path& log, const Options& options, Progress& progress) {
    Summary summary;
    summary.paths = outputPathsFor(log, options.outputDir, options.conversionTime.year);
    const std::vector<std::uint8_t> bytes = readWholeFile(log);
    if (options.refuseWithoutReceiverBlocks && !rawlog::BlockScanner(bytes).next()) {
        throw ConversionError(log.string() + " is not a receiver log: it holds no receiver block");
    }

    OutputFile navigation(summary.paths.navigation, OutputFile::Mode::Replace);
    // The body goes to the observation file at once; the header is put in front of it at the end.
    OutputFile body(summary.paths.observation, OutputFile::Mode::Replace);
    body.bufferBy(kBodyBuffer);

    navigation.write(navigationHeader(options.header, options.conversionTime));
    navigation.flush();

    const LocalDateTime& now = options.conversionTime;
    EpochCalendar calendar(rawlog::findReference(
        bytes, gnss::DerivedMinimumWeek(gps::gpsWeekOf({now.year, now.month, now.day}))));
    summary.dateSource = calendar.dateSource();
    ObservationWriter observation(options, calendar, bytes);
    LogScan scan{.bytes = bytes,
                 .calendar = calendar,
                 .observation = observation,
                 .navigation = navigation,
                 .body = body};
    scan.run(progress);
    summary.cancelled = scan.cancelled;
    summary.ephemerides = scan.ephemerides;

    std::string bodyText;
    observation.finishBody(bodyText);
    body.write(bodyText);
    body.close();
    placeHeader(summary.paths.observation, observation.header(options.conversionTime));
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
