#include "rinex/conversion.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "gnss/week.h"
#include "platform/path_text.h"
#include "rawlog/blocks.h"
#include "rawlog/framer.h"
#include "rawlog/log_clock.h"
#include "rawlog/log_file.h"
#include "rinex/log_scanner.h"
#include "rinex/long_names.h"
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

// Where the text of an output goes as the scan produces it.
class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
    // The text so far reaches its destination (the navigation file after each record).
    virtual void flush() {}
};

class StringSink : public TextSink {
  public:
    explicit StringSink(std::string& text) : m_text(text) {}
    void write(std::string_view text) override { m_text.append(text); }

  private:
    std::string& m_text;
};

// A file written through stdio; every failure is a ConversionError naming the file.
class OutputFile : public TextSink {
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
    ~OutputFile() override {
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
    void write(std::string_view text) override {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), m_file) != text.size()) {
            throw ConversionError("cannot write " + m_path.string());
        }
    }
    void flush() override {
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
    try {
        return rawlog::readLogFile(path);
    } catch (const rawlog::LogReadError& e) {
        throw ConversionError(e.what());
    }
}

// A name `path` + `suffix` + a number that no file had, reserved by creating it empty.
fs::path reserveTemporaryName(const fs::path& path, std::string_view suffix) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        auto candidate = path;
        candidate += std::string(suffix) + std::to_string(attempt);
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

// Writes `path` anew with `header` followed by the content of the file `body`, which then goes.
void writeWithHeader(const fs::path& body, const fs::path& path, const std::string& header) {
    std::FILE* in = openFile(body, "rb");
    if (in == nullptr) {
        throw ConversionError("cannot read " + body.string());
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closeIn(in, &std::fclose);
    OutputFile out(path, OutputFile::Mode::Replace);
    out.write(header);
    std::vector<char> chunk(kBodyBuffer);
    while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in)) {
        out.write({chunk.data(), got});
    }
    if (std::ferror(in)) {
        throw ConversionError("cannot read " + body.string());
    }
    out.close();
    closeIn.reset();
    std::error_code ignored;
    fs::remove(body, ignored);
}

// Puts the header in front of the body written to `path`: the body moves to a temporary name,
// `path` is written anew with the header and the body, and the temporary file goes. Until the
// copy is complete the body stays on disk under one of the two names.
void placeHeader(const fs::path& path, const std::string& header) {
    const fs::path temporary = reserveTemporaryName(path, ".body");
    std::error_code error;
    fs::rename(path, temporary, error);
    if (error) {
        fs::remove(temporary, error);
        throw ConversionError("cannot rename " + path.string());
    }
    writeWithHeader(temporary, path, header);
}

// Gives the finished file `from` the name `to`, replacing a file of that name.
void renameFinished(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::remove(to, error);
    fs::rename(from, to, error);
    if (error) {
        throw ConversionError("cannot rename " + from.string() + " to " + to.string());
    }
}

// The scan of the whole log, up to a cancel: each accepted block goes to its writer, and the body
// text of each block to the observation file at once.
struct LogScan {
    Bytes bytes;
    const EpochCalendar& calendar;
    const NavigationLayout& navigationLayout;
    ObservationWriter& observation;
    TextSink& navigation;
    TextSink& body;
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
            } else if (frame->id == static_cast<std::uint8_t>(log::BlockId::Identification) &&
                       rawlog::passesConverterChecks(frame->block)) {
                observation.identificationForNames(frame->block);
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
        if (const auto ephemeris = datedEphemeris(block, calendar)) {
            navigation.write(navigationLayout.record(*ephemeris));
            navigation.flush();
            ++ephemerides;
        }
    }
};

void refuseWhatIsNoLog(const fs::path& log, Bytes bytes, const Options& options) {
    if (options.refuseWithoutReceiverBlocks && !rawlog::BlockScanner(bytes).next()) {
        throw ConversionError(log.string() + " is not a receiver log: it holds no receiver block");
    }
}

// The long names of RINEX 3 from the station and the epochs of the run; a log without epochs
// starts at midnight of its last known date.
OutputPaths longPathsFor(const fs::path& log, const Options& options, const fs::path& folder,
                         const ObservationWriter& observation, const EpochCalendar& calendar) {
    LongNameParts parts{.stationId = stationId(options.station, observation.serialNumber(),
                                               observation.fileIdentification(), log),
                        .start = {},
                        .period = std::nullopt,
                        .interval = observation.interval()};
    if (const auto& first = observation.firstEpoch()) {
        parts.start = *first;
        parts.period =
            secondsBetween(*first, *observation.lastEpoch()) + observation.interval().value_or(0.0);
    } else if (const auto date = calendar.referenceDate()) {
        parts.start.date = *date;
    }
    return longOutputPaths(folder, parts);
}

}  // namespace

bool usesLongNames(const Options& options) {
    return options.version == RinexVersion::V3 && !options.shortNames;
}

void giveLongNames(const Summary& summary) {
    if (!summary.pending) {
        return;
    }
    try {
        renameFinished(summary.pending->observation, summary.paths.observation);
        renameFinished(summary.pending->navigation, summary.paths.navigation);
    } catch (...) {
        dropPending(summary);
        throw;
    }
}

void dropPending(const Summary& summary) {
    if (summary.pending) {
        std::error_code ignored;
        fs::remove(summary.pending->observation, ignored);
        fs::remove(summary.pending->navigation, ignored);
    }
}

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

namespace {

// The conversion proper, on the log's bytes: the navigation text and the observation body go to
// their sinks as the scan goes; returns the observation header. `summary.paths` holds the
// RINEX 2 names on entry and the final names on return.
std::string convertBytes(const fs::path& log, Bytes bytes, const Options& options,
                         Progress& progress, TextSink& navigation, TextSink& body,
                         Summary& summary) {
    const NavigationLayout& navigationLayout =
        options.version == RinexVersion::V3 ? rinex3Navigation() : rinex2Navigation();
    navigation.write(navigationLayout.header(options.header, options.conversionTime));
    navigation.flush();

    const LocalDateTime& now = options.conversionTime;
    EpochCalendar calendar(rawlog::findReference(
        bytes, gnss::DerivedMinimumWeek(gps::gpsWeekOf({now.year, now.month, now.day}))));
    summary.dateSource = calendar.dateSource();
    ObservationWriter observation(options, calendar, bytes);
    LogScan scan{.bytes = bytes,
                 .calendar = calendar,
                 .navigationLayout = navigationLayout,
                 .observation = observation,
                 .navigation = navigation,
                 .body = body};
    scan.run(progress);
    summary.cancelled = scan.cancelled;
    summary.ephemerides = scan.ephemerides;

    std::string bodyText;
    observation.finishBody(bodyText);
    body.write(bodyText);
    if (usesLongNames(options)) {
        summary.paths = longPathsFor(log, options, summary.paths.observation.parent_path(),
                                     observation, calendar);
    }
    if (!summary.cancelled) {
        progress.percentDone(100);
    }
    summary.epochs = observation.epochs();
    summary.satellites = observation.satellites();
    summary.firstEpoch = observation.firstEpoch();
    summary.lastEpoch = observation.lastEpoch();
    return observation.header(options.conversionTime);
}

// Writes both files under the names `written`, then gives them the names of `summary.paths`.
void writeOutputs(const fs::path& log, Bytes bytes, const Options& options, Progress& progress,
                  const OutputPaths& written, Summary& summary) {
    OutputFile navigation(written.navigation, OutputFile::Mode::Replace);
    // The body goes to the observation file at once; the header is put in front of it at the end.
    OutputFile body(written.observation, OutputFile::Mode::Replace);
    body.bufferBy(kBodyBuffer);

    const std::string header =
        convertBytes(log, bytes, options, progress, navigation, body, summary);
    body.close();
    navigation.close();
    if (usesLongNames(options)) {
        // The whole file takes its name only once written: a failure leaves an older file of that
        // name as it was.
        const fs::path finished = reserveTemporaryName(summary.paths.observation, ".part");
        summary.pending = OutputPaths{finished, written.navigation};
        try {
            writeWithHeader(written.observation, finished, header);
        } catch (...) {
            dropPending(summary);
            throw;
        }
        if (!options.leaveLongNamesPending) {
            giveLongNames(summary);
            summary.pending.reset();
        }
    } else {
        placeHeader(summary.paths.observation, header);
    }
}

}  // namespace

Summary convert(const fs::path& log, const Options& options, Progress& progress) {
    Summary summary;
    summary.paths = outputPathsFor(log, options.outputDir, options.conversionTime.year);
    const std::vector<std::uint8_t> bytes = readWholeFile(log);
    refuseWhatIsNoLog(log, bytes, options);
    if (!usesLongNames(options)) {
        writeOutputs(log, bytes, options, progress, summary.paths, summary);
        return summary;
    }
    // Long names depend on the epochs: both files are written under reserved names first, and
    // those go when the conversion fails, as nothing would ever look for them.
    const fs::path folder = summary.paths.observation.parent_path();
    const OutputPaths written{reserveTemporaryName(folder / log.filename(), ".obs"),
                              reserveTemporaryName(folder / log.filename(), ".nav")};
    try {
        writeOutputs(log, bytes, options, progress, written, summary);
    } catch (...) {
        std::error_code ignored;
        fs::remove(written.observation, ignored);
        fs::remove(written.navigation, ignored);
        throw;
    }
    return summary;
}

ConvertedTexts convertInMemory(const fs::path& log, std::span<const std::uint8_t> bytes,
                               const Options& options, Progress& progress) {
    refuseWhatIsNoLog(log, bytes, options);
    ConvertedTexts converted;
    converted.summary.paths = outputPathsFor(log, options.outputDir, options.conversionTime.year);
    StringSink navigation(converted.navigation);
    std::string body;
    StringSink bodySink(body);
    converted.observation =
        convertBytes(log, bytes, options, progress, navigation, bodySink, converted.summary);
    converted.observation += body;
    return converted;
}

}  // namespace zev::rinex
