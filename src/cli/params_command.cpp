// zev params: the receiver's parameter record over the serial link. `show` prints the
// receiver's identity and every field; `set` changes named fields with the parameters window's
// rules and limits, writes the record back and confirms it with a fresh read. A value that
// breaks a rule is refused before anything is written.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/receiver_connection.h"
#include "cli/tool.h"
#include "format/link_protocol.h"
#include "util/link/link.h"
#include "util/parameters/parameter_record.h"

namespace zev::cli {

namespace {

namespace params = util::parameters;
// Fields in the order of the window's tabs.
using json = nlohmann::ordered_json;
using params::Fields;
using params::PointKind;

// A transfer whose checksum keeps failing is given up after this many attempts.
constexpr int kTransferAttempts = 10;
// The largest length accepted for the short press, long press, line and area prefix keys.
constexpr std::size_t kPrefixLength = 12;  // what the window's prefix fields take

// Thrown for every refusal and link failure; the `run` wrapper in addParamsCommand catches it with
// any other std::exception, prints it and sets the exit status.
class ParamsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Which fields the receiver's firmware lets the window edit.
enum class Availability { Always, FeatureGroups, Differential };

// The state of one `set`: the fields and the durations given, in seconds, converted to epochs
// of the final interval at the end (as the window converts them when it applies).
struct Edit {
    Fields fields;
    // The duration typed for short_press_duration, in seconds; left empty, the length read from
    // the receiver is kept and only rescaled to the final interval.
    std::optional<std::uint32_t> shortPressSeconds{};
    std::optional<std::uint32_t> longPressSeconds{};
};

// One entry of the key table: `edited` looks up `set` keys by `name`, and `describe` uses it as
// the JSON field name.
struct Key {
    std::string_view name;
    Availability availability;
    // Turns the field into the value `show` prints; every key has one, including read-only keys
    // and keys the firmware does not offer.
    std::function<json(const Fields&)> show;
    // Empty when the value was taken; otherwise why it was refused. Null for read-only keys.
    std::function<std::string(Edit&, const std::string&)> set;
};

// The whole text must be the number: from_chars accepts no leading '+' or space, and `end` must
// reach the end, so "12x" and " 5" are refused. A value past the range of long fails with an error
// code, and "-1" against low 0 fails the range check.
std::optional<long> wholeNumber(const std::string& text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A bounded whole-number key; the value is range-checked as a long before being cast to the
// field's type T.
template <typename T>
Key number(std::string_view name, Availability availability, T Fields::*member, long low,
           long high) {
    return {name, availability, [member](const Fields& f) { return json(f.*member); },
            [member, low, high](Edit& e, const std::string& text) -> std::string {
                const auto value = wholeNumber(text, low, high);
                if (!value) {
                    return fmt::format("a whole number from {} to {}", low, high);
                }
                e.fields.*member = static_cast<T>(*value);
                return {};
            }};
}

// Exact, case-sensitive words only: "On" or "yes" are refused.
std::optional<bool> onOff(const std::string& text) {
    if (text == "on" || text == "true" || text == "1") {
        return true;
    }
    if (text == "off" || text == "false" || text == "0") {
        return false;
    }
    return std::nullopt;
}

Key flag(std::string_view name, Availability availability, bool Fields::*member) {
    return {name, availability, [member](const Fields& f) { return json(f.*member); },
            [member](Edit& e, const std::string& text) -> std::string {
                const auto value = onOff(text);
                if (!value) {
                    return "on or off";
                }
                e.fields.*member = *value;
                return {};
            }};
}

template <typename T>
struct Choice {
    std::string_view word;
    T value;
};

template <typename T>
Key choice(std::string_view name, Availability availability, T Fields::*member,
           std::vector<Choice<T>> choices) {
    // Prints the word of the first choice holding the field's value. With choices {raw 1,
    // positions 2, both 3}, a field of 2 prints "positions" and a field of 7 prints 7.
    const auto show = [member, choices](const Fields& f) {
        for (const auto& c : choices) {
            if (c.value == f.*member) {
                return json(c.word);
            }
        }
        return json(static_cast<int>(f.*member));  // a value the window offers no choice for
    };
    // Takes only an exact word. When none matches, the loop has gathered every word in table
    // order, giving e.g. "one of raw, positions, both".
    const auto set = [member, choices](Edit& e, const std::string& text) -> std::string {
        std::string words;
        for (const auto& c : choices) {
            if (c.word == text) {
                e.fields.*member = c.value;
                return {};
            }
            words += (words.empty() ? "" : ", ") + std::string(c.word);
        }
        return "one of " + words;
    };
    return {name, availability, show, set};
}

template <typename T>
Key readOnly(std::string_view name, T Fields::*member) {
    // The empty `set` makes `edited` refuse any assignment to this key as read only.
    return {name, Availability::Always, [member](const Fields& f) { return json(f.*member); }, {}};
}

// Texts of letters and digits only, as the window's text fields accept them.
Key text(std::string_view name, Availability availability, std::string Fields::*member,
         std::size_t length) {
    // The field is shown without trailing spaces: "ABC   " prints "ABC". For an empty or all-space
    // field, find_last_not_of gives npos, and npos + 1 wraps to 0, printing "".
    return {name, availability,
            [member](const Fields& f) {
                const std::string& value = f.*member;
                return json(value.substr(0, value.find_last_not_of(' ') + 1));
            },
            [member, length](Edit& e, const std::string& value) -> std::string {
                // all_of is true on an empty string, so an empty value passes and clears the
                // field; `length` counts bytes.
                const bool alphanumeric = std::all_of(value.begin(), value.end(), [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z');
                });
                if (value.size() > length || !alphanumeric) {
                    return fmt::format("up to {} letters and digits", length);
                }
                e.fields.*member = value;
                return {};
            }};
}

// The field holds a count of epochs. It is shown as hh:mm:ss through the current interval, while a
// typed value is kept in `Edit` as seconds until `edited` converts it at the final interval.
Key duration(std::string_view name, std::uint16_t Fields::*epochs,
             std::optional<std::uint32_t> Edit::*seconds) {
    return {name, Availability::Always,
            [epochs](const Fields& f) {
                const auto d = params::shownDuration(f.*epochs, f.interval);
                return json(fmt::format("{:02}:{:02}:{:02}", d.hours, d.minutes, d.seconds));
            },
            [seconds](Edit& e, const std::string& value) -> std::string {
                const auto typed = params::parseDuration(value);
                if (!typed) {
                    return "hh:mm:ss";
                }
                e.*seconds = typed->totalSeconds();
                return {};
            }};
}

// A signed decimal number with up to `decimals` decimals, as a whole count of its smallest
// unit (micro-degrees, millimetres); its magnitude at most `limit` units.
std::optional<double> fixedPoint(const std::string& value, int decimals, double limit,
                                 bool signedValue) {
    // Signed form: an optional sign, 1 to 3 whole digits and up to 6 decimals. Unsigned form: an
    // empty sign group, 1 to 4 digits and up to 3 decimals. regex_match needs the whole text, so
    // "1." and "1e3" are refused.
    const std::regex pattern(signedValue ? R"(([+-]?)(\d{1,3})(?:\.(\d{1,6}))?)"
                                         : R"(()(\d{1,4})(?:\.(\d{1,3}))?)");
    std::smatch parts;
    if (!std::regex_match(value, parts, pattern) ||
        parts[3].length() > static_cast<std::ptrdiff_t>(decimals)) {
        return std::nullopt;
    }
    std::string fraction = parts[3].str();
    // Pads the decimals to `decimals` digits so the joined digits count the smallest unit. With
    // "-12.5" and 6 decimals, "12" and "500000" make 12500000, so the result is -12500000.
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    const double units = std::stod(parts[2].str() + fraction);
    // The limit bounds the magnitude before the sign is applied, so a range symmetric around zero
    // needs one limit.
    if (units > limit) {
        return std::nullopt;
    }
    return parts[1] == "-" ? -units : units;
}

// Degrees are kept as micro-degrees: typed values are multiplied out by fixedPoint and shown
// divided by 1e6. A limit of 90 becomes 90000000 units.
Key coordinate(std::string_view name, double Fields::*member, double limitDegrees) {
    constexpr int kDecimals = 6;  // micro-degrees
    return {name, Availability::Differential,
            [member](const Fields& f) { return json(f.*member / 1e6); },
            [member, limitDegrees](Edit& e, const std::string& value) -> std::string {
                const auto units = fixedPoint(value, kDecimals, limitDegrees * 1e6, true);
                if (!units) {
                    return fmt::format("degrees from -{0} to {0}, up to 6 decimals", limitDegrees);
                }
                e.fields.*member = *units;
                return {};
            }};
}

// Built afresh on each call. Its order is the order `show` prints, because ordered_json keeps
// insertion order.
std::vector<Key> keys() {
    using A = Availability;
    // Shared by short_press_point and long_press_point.
    const std::vector<Choice<PointKind>> kinds{
        {"marker", PointKind::Marco}, {"point", PointKind::Ponto}, {"none", PointKind::None}};
    return {
        readOnly("serial_number", &Fields::serialNumber),
        {"interval", A::Always, [](const Fields& f) { return json(f.interval); },
         [](Edit& e, const std::string& value) -> std::string {
             // The 0 to 255 bound keeps the uint8_t cast from wrapping; intervalIndex then decides
             // whether the receiver takes that interval.
             const auto seconds = wholeNumber(value, 0, 255);
             if (!seconds || !params::intervalIndex(static_cast<std::uint8_t>(*seconds))) {
                 return "one of 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60 (seconds)";
             }
             e.fields.interval = static_cast<std::uint8_t>(*seconds);
             return {};
         }},
        choice<std::uint8_t>("recording_type", A::Always, &Fields::recordingType,
                             {{"raw", 1}, {"positions", 2}, {"both", 3}}),
        choice<std::uint8_t>("recording_mode", A::Always, &Fields::recordingMode,
                             {{"continuous", 1}, {"features", 0}}),
        number("elevation_cutoff", A::Always, &Fields::elevationCutoff, 0, 99),
        number("maximum_pdop", A::Always, &Fields::maximumPdop, 0, 99),
        number("minimum_satellites", A::Always, &Fields::minimumSatellites, 0, 99),
        choice<std::uint8_t>("alarm", A::Always, &Fields::alarm,
                             {{"cycle_slips", 1}, {"satellites", 0}, {"none", 2}}),
        text("file_id", A::Always, &Fields::fileId, 8),
        flag("date_in_file_names", A::Always, &Fields::dateInNames),
        text("project", A::Always, &Fields::project, 16),
        text("operator", A::Always, &Fields::operatorName, 16),
        number("antenna_height", A::Always, &Fields::antennaHeight, 0, 9999),
        choice<std::uint8_t>("height_measurement", A::Always, &Fields::heightMeasurement,
                             {{"vertical", 2}, {"slant", 1}}),
        {"antenna_type", A::FeatureGroups, [](const Fields& f) { return json(f.antennaType); },
         [](Edit& e, const std::string& value) -> std::string {
             // Unlike the `text` keys, any characters are taken here, from 1 to 8 bytes; an empty
             // value is refused.
             if (value.empty() || value.size() > 8) {
                 return "1 to 8 characters";
             }
             e.fields.antennaType = value;
             return {};
         }},
        flag("recording_sound", A::Always, &Fields::recordingSound),
        flag("general_sound", A::Always, &Fields::generalSound),
        text("short_press_prefix", A::FeatureGroups, &Fields::shortPressPrefix, kPrefixLength),
        duration("short_press_duration", &Fields::shortPressEpochs, &Edit::shortPressSeconds),
        readOnly("short_press_epochs", &Fields::shortPressEpochs),
        choice("short_press_point", A::FeatureGroups, &Fields::shortPressKind, kinds),
        text("long_press_prefix", A::Always, &Fields::longPressPrefix, kPrefixLength),
        duration("long_press_duration", &Fields::longPressEpochs, &Edit::longPressSeconds),
        readOnly("long_press_epochs", &Fields::longPressEpochs),
        choice("long_press_point", A::FeatureGroups, &Fields::longPressKind, kinds),
        flag("automatic_collection", A::Always, &Fields::automaticCollection),
        text("line_prefix", A::FeatureGroups, &Fields::linePrefix, kPrefixLength),
        flag("collect_lines", A::FeatureGroups, &Fields::collectLines),
        text("area_prefix", A::FeatureGroups, &Fields::areaPrefix, kPrefixLength),
        flag("collect_areas", A::FeatureGroups, &Fields::collectAreas),
        flag("reset_counters", A::Always, &Fields::resetCounters),
        flag("generate_rtcm", A::Differential, &Fields::generateRtcm),
        number("correction_rate", A::Differential, &Fields::correctionRate, 0, 99),
        {"correction_speed", A::Differential,
         [](const Fields& f) {
             // The field is an index into kCorrectionSpeeds, shown as the speed it names; an index
             // past the table prints null.
             return f.correctionSpeed < params::kCorrectionSpeeds.size()
                        ? json(params::kCorrectionSpeeds[f.correctionSpeed])
                        : json(nullptr);
         },
         [](Edit& e, const std::string& value) -> std::string {
             // A text that is no whole number searches for 0 instead. A found speed is stored as
             // its index in the table, so "9600" stores the position of 9600.
             const auto speed = wholeNumber(value, 0, 19200);
             const auto& speeds = params::kCorrectionSpeeds;
             const auto found = std::find(speeds.begin(), speeds.end(), speed.value_or(0));
             if (found == speeds.end()) {
                 return "2400, 4800, 9600 or 19200 (bit/s)";
             }
             e.fields.correctionSpeed = static_cast<std::uint8_t>(found - speeds.begin());
             return {};
         }},
        number("base_station_id", A::Differential, &Fields::baseStationId, 0, 1023),
        choice<bool>("base_position", A::Differential, &Fields::baseAutomatic,
                     {{"automatic", true}, {"manual", false}}),
        coordinate("base_latitude", &Fields::baseLatitude, 90),
        coordinate("base_longitude", &Fields::baseLongitude, 180),
        {"base_altitude", A::Differential,
         [](const Fields& f) { return json(f.baseAltitude / 1000); },
         [](Edit& e, const std::string& value) -> std::string {
             // Millimetres, unsigned, with up to 4 whole digits and 3 decimals: "12.5" becomes
             // "12" + "500", 12500 mm, within the 9999999 limit.
             const auto millimetres = fixedPoint(value, 3, 9999999, false);
             if (!millimetres) {
                 return "metres from 0 to 9999.999, up to 3 decimals";
             }
             e.fields.baseAltitude = *millimetres;
             return {};
         }},
        {"averaging_time", A::Differential,
         [](const Fields& f) { return json(std::lround(f.averagingMinutes)); },
         [](Edit& e, const std::string& value) -> std::string {
             const auto minutes = wholeNumber(value, 0, 999);
             if (!minutes) {
                 return "whole minutes from 0 to 999";
             }
             e.fields.averagingMinutes = static_cast<double>(*minutes);
             return {};
         }},
    };
}

// The window's rules between fields, checked on the state the edit has reached.
std::string ruleBroken(std::string_view name, const Fields& f) {
    // Checked only for the key just assigned, against the fields as they stand, so order matters.
    // "generate_rtcm=on correction_rate=5" passes, but the reverse order refuses correction_rate
    // when the receiver had RTCM off.
    const bool differential = name == "correction_rate" || name == "correction_speed" ||
                              name == "base_station_id" || name == "base_position" ||
                              name == "base_latitude" || name == "base_longitude" ||
                              name == "base_altitude" || name == "averaging_time";
    if (differential && !f.generateRtcm) {
        return "needs generate_rtcm on";
    }
    const bool typedBase =
        name == "base_latitude" || name == "base_longitude" || name == "base_altitude";
    if (typedBase && f.baseAutomatic) {
        return "needs base_position manual";
    }
    if (name == "averaging_time" && !f.baseAutomatic) {
        return "needs base_position automatic";
    }
    // Refused only when this assignment leaves recording sound on; turning it off never needs
    // general sound.
    if (name == "recording_sound" && f.recordingSound && !f.generalSound) {
        return "needs general_sound on";
    }
    // Turning automatic collection on needs the long press to record markers; turning it off
    // always passes.
    if (name == "automatic_collection" && f.automaticCollection &&
        f.longPressKind != PointKind::Marco) {
        return "needs long_press_point marker";
    }
    return {};
}

// Applies `assignments` ("key=value") to `fields` read from a receiver of `version`; throws
// ParamsError naming the first refused one. Fields not named keep what was read, the
// consequences the window draws aside (durations keep their length when the interval changes).
Fields edited(const Fields& read, std::uint8_t version,
              const std::vector<std::string>& assignments) {
    // Decides which keys this firmware offers; `set` has already refused versions that are not
    // writable.
    const params::VersionRules rules = params::versionRules(version);
    Edit e{.fields = read};
    const auto table = keys();
    for (const std::string& assignment : assignments) {
        // Splits at the first '=', so a value may itself hold '='. With no '=', `name` is the
        // whole text, and the npos test refuses it with the same message as an unknown key.
        const auto equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        const auto key =
            std::find_if(table.begin(), table.end(), [&](const Key& k) { return k.name == name; });
        if (equals == std::string::npos || key == table.end()) {
            throw ParamsError(fmt::format("{}: not KEY=VALUE with a known key", assignment));
        }
        if (!key->set) {
            throw ParamsError(fmt::format("{}: read only", name));
        }
        // A key is offered when it is always available or when the firmware's rules enable its
        // group.
        const bool offered =
            key->availability == Availability::Always ||
            (key->availability == Availability::FeatureGroups && rules.featureGroups) ||
            (key->availability == Availability::Differential && rules.differentialTab);
        if (!offered) {
            throw ParamsError(
                fmt::format("{}: not offered for firmware version {:.2f}", name, version / 100.0));
        }
        const std::string value = assignment.substr(equals + 1);
        // A refusal throws here, before `set` calls writeFields, so no assignment of a failing
        // command reaches the receiver.
        if (const std::string refused = key->set(e, value); !refused.empty()) {
            throw ParamsError(fmt::format("{}={}: {}", name, value, refused));
        }
        // The rules see the fields as the window shows them for this firmware.
        Fields shown = e.fields;
        // Only the copy is adjusted for the firmware; e.fields keeps the values that are written.
        params::applyVersionRules(shown, version);
        if (const std::string broken = ruleBroken(name, shown); !broken.empty()) {
            throw ParamsError(fmt::format("{}: {}", name, broken));
        }
        // Consequences the window draws at once.
        if (name == "general_sound" && !e.fields.generalSound) {
            e.fields.recordingSound = false;
        }
        if (name == "generate_rtcm" && e.fields.generateRtcm && e.fields.correctionRate == 0) {
            e.fields.correctionRate = 1;
        }
        if (name == "correction_rate" && e.fields.correctionRate == 0) {
            e.fields.generateRtcm = false;
        }
    }
    // Runs after every assignment, so the final interval applies in any order. With
    // "short_press_duration=00:01:00 interval=5", the 60 s become epochs of 5 s; durations not
    // typed keep the length read, rescaled from the read interval.
    const auto epochs = [&](const std::optional<std::uint32_t>& seconds, std::uint16_t held) {
        return seconds ? params::epochsFor(*seconds, e.fields.interval)
                       : params::epochsAtInterval(held, read.interval, e.fields.interval);
    };
    e.fields.shortPressEpochs = epochs(e.shortPressSeconds, read.shortPressEpochs);
    e.fields.longPressEpochs = epochs(e.longPressSeconds, read.longPressEpochs);
    return e.fields;
}

// Opens the connection: the status exchange until it succeeds or fails for good.
void connect(ReceiverConnection& connection) {
    // An interrupt is reported first; then the port's own error when it has one, since the link's
    // failure text is general.
    if (!connection.session().connect()) {
        if (connection.interrupted()) {
            throw ParamsError("interrupted");
        }
        // A port that would not open says why (the link's message is general).
        const std::string portError = connection.portError();
        throw ParamsError(portError.empty() ? "no connection with the receiver" : portError);
    }
}

// A record transfer, tried a few times; `what` names its failure.
template <typename Transfer>
auto transferred(ReceiverConnection& connection, Transfer transfer, std::string_view what) {
    // Retries up to kTransferAttempts times; an empty result throws, naming an interrupt or the
    // transfer that failed.
    auto result = connection.session().untilDone(transfer, {.attempts = kTransferAttempts});
    if (!result) {
        throw ParamsError(connection.interrupted()
                              ? std::string("interrupted")
                              : fmt::format("the parameter record could not be {} intact", what));
    }
    return result;
}

// `transferred` has already thrown on an empty result, so the dereference always has a record.
link::ParameterRecord readRecord(ReceiverConnection& connection) {
    return *transferred(
        connection, [&] { return connection.link().ReadParameters(); }, "read");
}

void writeRecord(ReceiverConnection& connection, const link::ParameterRecord& record) {
    // The write's result is only checked for failure; `set` confirms the content with a fresh
    // read.
    transferred(
        connection, [&] { return connection.link().WriteParameters(record); }, "written");
}

// Prints every key, including keys this firmware does not offer. The firmware version is the
// version byte over 100 with two decimals, and the model is null when receiverModel gives an empty
// name.
json describe(link::Link& link, const Fields& fields) {
    const std::string_view model = link::receiverModel(link.firmwareVersion());
    json out;
    out["receiver"] = {{"model", model.empty() ? json(nullptr) : json(model)},
                       {"firmware_version", fmt::format("{:.2f}", link.firmwareVersion() / 100.0)},
                       {"memory_blocks", link.memorySize()},
                       {"memory_megabytes", link::memoryMegabytes(link.memorySize())}};
    json& fieldsOut = out["parameters"];
    for (const Key& key : keys()) {
        fieldsOut[std::string(key.name)] = key.show(fields);
    }
    return out;
}

void printDescription(const json& description, bool asJson) {
    if (asJson) {
        fmt::print("{}\n", description.dump(2));
        return;
    }
    // Text form of `describe`'s output: a null model prints "unknown".
    const json& receiver = description["receiver"];
    fmt::print("receiver {}, firmware {}, memory {} blocks ({} Mb)\n",
               receiver["model"].is_null() ? "unknown" : receiver["model"].get<std::string>(),
               receiver["firmware_version"].get<std::string>(),
               receiver["memory_blocks"].get<int>(), receiver["memory_megabytes"].get<int>());
    // Strings are printed bare; numbers, booleans and null are printed as JSON, with names padded
    // to 22 columns.
    for (const auto& [name, value] : description["parameters"].items()) {
        fmt::print("  {:<22} {}\n", name,
                   value.is_string() ? value.get<std::string>() : value.dump());
    }
}

// One instance is filled by CLI11 for whichever subcommand runs; both share it.
struct ParamsArguments {
    std::string port;
    bool json = false;
    std::vector<std::string> assignments;
};

int show(const ParamsArguments& arguments) {
    ReceiverConnection connection(arguments.port, "params");
    connect(connection);
    const Fields fields = params::readFields(readRecord(connection));
    printDescription(describe(connection.link(), fields), arguments.json);
    return 0;
}

// The order is connect, read, version check, edit, write, read back. Every refusal comes before
// writeRecord, and the edited fields are written into the record just read.
int set(const ParamsArguments& arguments) {
    ReceiverConnection connection(arguments.port, "params");
    connect(connection);
    link::ParameterRecord record = readRecord(connection);
    const std::uint8_t version = connection.link().firmwareVersion();
    // A firmware version without writable rules refuses the whole command before any assignment is
    // looked at.
    if (!params::versionRules(version).writable) {
        throw ParamsError(fmt::format(
            "firmware version {:.2f} names no known receiver: its parameters are not written",
            version / 100.0));
    }
    const Fields fields = edited(params::readFields(record), version, arguments.assignments);
    params::writeFields(fields, record);
    writeRecord(connection, record);
    // The write counts as done only when a fresh read equals the record sent.
    if (readRecord(connection) != record) {
        throw ParamsError("the record read back differs from the record written");
    }
    fmt::print("written and read back: {}\n", fmt::join(arguments.assignments, " "));
    return 0;
}

}  // namespace

// The arguments live in a shared_ptr held by the callbacks, so they outlive this function until
// CLI11 runs them.
void addParamsCommand(CLI::App& app, int& status) {
    auto arguments = std::make_shared<ParamsArguments>();
    CLI::App* command = app.add_subcommand(
        "params", "Read or write the receiver's parameter record over the serial link");
    // `params` alone is refused; exactly one of show or set must follow.
    command->require_subcommand(1);
    const auto addPort = [&](CLI::App* sub) {
        sub->add_option("--port", arguments->port, kPortHelp);
    };
    CLI::App* showCommand =
        command->add_subcommand("show", "Print the receiver's identity and every field");
    addPort(showCommand);
    showCommand->add_flag("--json", arguments->json, "Print JSON");
    CLI::App* setCommand = command->add_subcommand(
        "set",
        "Change fields (KEY=VALUE, the names `show` prints) with the parameters window's rules "
        "and limits, write the record and read it back; nothing is written when a value is "
        "refused");
    addPort(setCommand);
    // The positional takes every remaining word, at least one, each checked by `edited` as
    // KEY=VALUE.
    setCommand->add_option("assignments", arguments->assignments, "KEY=VALUE ...")->required();
    setCommand->footer(
        "Example:\n"
        "  zev params set --port /dev/ttyUSB0 interval=5 antenna_height=1500");

    // Resolves the port through receiverDevice before either action. Any exception becomes a "zev
    // params:" message on stderr, and an interrupt counted by InterruptGuard takes precedence over
    // the failure status.
    const auto run = [arguments, &status](int (*action)(const ParamsArguments&)) {
        arguments->port = receiverDevice(arguments->port);
        try {
            status = action(*arguments);
        } catch (const std::exception& error) {
            fmt::print(stderr, "zev params: {}\n", error.what());
            status = InterruptGuard::count() > 0 ? kExitInterrupted : kExitFailed;
        }
    };
    showCommand->callback([run] { run(show); });
    setCommand->callback([run] { run(set); });
}

}  // namespace zev::cli
