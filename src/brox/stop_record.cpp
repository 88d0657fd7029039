#include "brox/stop_record.h"

#include <fcntl.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "brox/atomic_file.h"
#include "brox/printable.h"
#include "brox/sys.h"

namespace brox {
namespace {

using json = nlohmann::ordered_json;

// Marks a file as brox's record, and says which shape it has.
constexpr std::string_view kMarker = "brox_stop_record";
constexpr int kShape = 1;

// Bounds on what one record holds, so that it stays a few KiB whatever a Stop met.
constexpr std::size_t kMaxText = 512;
constexpr std::size_t kMaxLines = 8;

// `text` cut to at most `max` bytes, never inside a UTF-8 character, with "..." where it was
// cut.
std::string bounded(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    return std::string(text.substr(0, utf8_cut(text, max - 3))) + "...";
}

// A field the record has that is not what the record holds there.
class FieldError : public std::runtime_error {
  public:
    FieldError(std::string field, std::string_view expected)
        : std::runtime_error(field),
          defect_{RecordDefect::Kind::field_wrong, std::move(field), expected} {}
    const RecordDefect& defect() const { return defect_; }

  private:
    RecordDefect defect_;
};

}  // namespace

std::string stop_time_text(std::time_t time) {
    std::tm tm{};
    ::gmtime_r(&time, &tm);
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

namespace {

std::optional<std::time_t> parse_utc(const std::string& text) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return ::timegm(&tm);
}

// The record's fields from its JSON; throws FieldError naming the first that is amiss, and
// json::exception for one that is missing.
StopRecord parse_record(const json& object) {
    auto text = [&](const char* key) -> std::string {
        const json& value = object.at(key);
        if (!value.is_string()) throw FieldError(key, "a string");
        return value.get<std::string>();
    };
    StopRecord record;
    std::optional<std::time_t> time = parse_utc(text("time"));
    if (!time) throw FieldError("time", "YYYY-MM-DDTHH:MM:SSZ");
    record.time = *time;
    record.brox_version = text("brox");
    if (!object.at("session").is_null()) record.session = text("session");
    if (!object.at("stop_hook_active").is_boolean()) {
        throw FieldError("stop_hook_active", "a boolean");
    }
    record.stop_hook_active = object.at("stop_hook_active").get<bool>();
    const json& settings = object.at("settings");
    if (!settings.is_object()) throw FieldError("settings", "an object");
    for (const EnvironmentVariable& variable : kEnvironmentVariables) {
        Setting setting{variable.name, std::nullopt};
        auto found = settings.find(std::string(variable.name));
        if (found != settings.end() && found->is_string())
            setting.value = found->get<std::string>();
        record.settings.push_back(std::move(setting));
    }
    record.home = text("home");
    record.verdict = text("verdict");
    record.did = text("did");
    const json& lines = object.at("stderr");
    if (!lines.is_array()) throw FieldError("stderr", "an array");
    for (const json& line : lines) {
        if (line.is_string()) record.stderr_lines.push_back(line.get<std::string>());
    }
    return record;
}

}  // namespace

std::string stop_record_path(const std::string& home) {
    return home + "/last-stop.json";
}

std::vector<Setting> settings_of(const Environment& env) {
    std::vector<Setting> settings;
    for (const EnvironmentVariable& variable : kEnvironmentVariables) {
        settings.push_back({variable.name, env.*variable.member});
    }
    return settings;
}

Environment environment_of(const std::vector<Setting>& settings) {
    Environment env;
    for (const Setting& setting : settings) {
        for (const EnvironmentVariable& variable : kEnvironmentVariables) {
            if (variable.name == setting.name) env.*variable.member = setting.value;
        }
    }
    return env;
}

namespace {

// The record with each text cut to `max_text` bytes and the session to half of that.
std::string render_with(const StopRecord& record, std::size_t max_text) {
    json settings = json::object();
    for (const Setting& setting : record.settings) {
        settings[std::string(setting.name)] =
            setting.value ? json(bounded(*setting.value, max_text)) : json(nullptr);
    }
    json lines = json::array();
    for (std::size_t i = 0; i < record.stderr_lines.size() && i < kMaxLines; ++i) {
        lines.push_back(bounded(record.stderr_lines[i], max_text));
    }
    json out;
    out[std::string(kMarker)] = kShape;
    out["time"] = stop_time_text(record.time);
    out["brox"] = record.brox_version;
    out["session"] =
        record.session.empty() ? json(nullptr) : json(bounded(record.session, max_text / 2));
    out["stop_hook_active"] = record.stop_hook_active;
    out["settings"] = std::move(settings);
    out["home"] = bounded(record.home, max_text);
    out["verdict"] = record.verdict;
    out["did"] = bounded(record.did, max_text);
    out["stderr"] = std::move(lines);
    // A session or a path may hold bytes that are no UTF-8: they are replaced, not refused.
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string render_stop_record(const StopRecord& record) {
    // A control character takes six bytes in JSON and a byte that is no UTF-8 three, so texts
    // of kMaxText bytes may render to several times that: they are cut shorter until the
    // record fits. At 32 bytes each, the sixteen texts and the session take at most 3.5 KiB.
    std::string rendered;
    for (std::size_t max_text = kMaxText; max_text >= 32; max_text /= 2) {
        rendered = render_with(record, max_text);
        if (rendered.size() <= kMaxWrittenStopRecordBytes) break;
    }
    return rendered;
}

RecordInTheWay::RecordInTheWay(StopRecordRead found)
    : std::runtime_error("not brox's record of the last Stop: " + found.path),
      found_(std::move(found)) {}

void write_stop_record(const std::string& home, const StopRecord& record) {
    // What brox cannot read as a record of its own, or as a file at all, is someone else's to
    // keep or move.
    StopRecordRead existing = read_stop_record(home);
    if (existing.state == StopRecordState::foreign ||
        existing.state == StopRecordState::unreadable) {
        throw RecordInTheWay(std::move(existing));
    }
    // Not synced: a record lost in a crash costs nothing but the record, and a Stop that waits
    // for a perch writes it at every Stop. Stops that run at once each write their own, and the
    // last rename wins.
    PreparedReplacement(existing.path, render_stop_record(record),
                        {.synced = false, .serialised = false})
        .commit();
}

StopRecordRead read_stop_record(const std::string& home) {
    StopRecordRead read;
    read.path = stop_record_path(home);
    FileText file = read_file(read.path, kMaxStopRecordBytes, O_NOFOLLOW);
    if (file.status == ReadStatus::absent) return read;
    if (file.status != ReadStatus::ok) {
        read.state = StopRecordState::unreadable;
        read.status = file.status;
        read.error = file.error;
        read.limit = file.limit;
        return read;
    }
    json object = json::parse(file.text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        read.state = StopRecordState::malformed;
        return read;
    }
    if (!object.contains(std::string(kMarker))) {
        read.state = StopRecordState::foreign;
        return read;
    }
    try {
        read.record = parse_record(object);
        read.state = StopRecordState::ok;
    } catch (const json::exception&) {
        read.state = StopRecordState::malformed;
        read.defect.kind = RecordDefect::Kind::field_missing;
    } catch (const FieldError& e) {
        read.state = StopRecordState::malformed;
        read.defect = e.defect();
    }
    return read;
}

std::string_view stop_record_state_key(StopRecordState state) {
    switch (state) {
        case StopRecordState::missing:
            return "missing";
        case StopRecordState::ok:
            return "ok";
        case StopRecordState::malformed:
            return "malformed";
        case StopRecordState::foreign:
            return "foreign";
        case StopRecordState::unreadable:
            return "unreadable";
    }
    return "unknown";
}

}  // namespace brox
