#include "brox/home/stop_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

#include "brox/home/atomic_file.h"
#include "brox/sys/printable.h"
#include "brox/sys/sys.h"

namespace brox {
namespace {

using json = nlohmann::ordered_json;

// Mark a file as brox's record, and say which shape it has.
constexpr std::string_view kStopMarker = "brox_stop_record";
constexpr std::string_view kGuardedMarker = "brox_guarded_stop";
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

std::optional<std::time_t> parse_utc(const std::string& text) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return ::timegm(&tm);
}

// The fields of a record's JSON, each checked; throws FieldError naming the first that is
// amiss, and json::exception for one that is missing.
class Fields {
  public:
    explicit Fields(const json& object) : object_(object) {}

    std::string text(const char* key) const {
        const json& value = object_.at(key);
        if (!value.is_string()) throw FieldError(key, "a string");
        return value.get<std::string>();
    }
    // A text that may be null: empty for null.
    std::string text_or_empty(const char* key) const {
        return object_.at(key).is_null() ? std::string() : text(key);
    }
    std::time_t time() const {
        std::optional<std::time_t> time = parse_utc(text("time"));
        if (!time) throw FieldError("time", "YYYY-MM-DDTHH:MM:SSZ");
        return *time;
    }
    bool boolean(const char* key) const {
        const json& value = object_.at(key);
        if (!value.is_boolean()) throw FieldError(key, "a boolean");
        return value.get<bool>();
    }
    const json& object(const char* key) const {
        const json& value = object_.at(key);
        if (!value.is_object()) throw FieldError(key, "an object");
        return value;
    }
    const json& array(const char* key) const {
        const json& value = object_.at(key);
        if (!value.is_array()) throw FieldError(key, "an array");
        return value;
    }

  private:
    const json& object_;
};

void parse(const json& object, StopRecord& record) {
    const Fields fields(object);
    record.time = fields.time();
    record.brox_version = fields.text("brox");
    record.session = fields.text_or_empty("session");
    record.stop_hook_active = fields.boolean("stop_hook_active");
    const json& settings = fields.object("settings");
    for (const EnvironmentVariable& variable : kEnvironmentVariables) {
        Setting setting{variable.name, std::nullopt};
        auto found = settings.find(std::string(variable.name));
        if (found != settings.end() && found->is_string())
            setting.value = found->get<std::string>();
        record.settings.push_back(std::move(setting));
    }
    record.home = fields.text("home");
    // Records of earlier versions did not keep the installed version.
    if (object.contains("installed") && !object["installed"].is_null()) {
        record.installed = fields.text("installed");
    }
    record.verdict = fields.text("verdict");
    record.did = fields.text("did");
    for (const json& line : fields.array("stderr")) {
        if (line.is_string()) record.stderr_lines.push_back(line.get<std::string>());
    }
    // Records of earlier versions did not keep the spool.
    if (object.contains("spool") && !object["spool"].is_null()) record.spool = fields.text("spool");
}

void parse(const json& object, GuardedStop& record) {
    const Fields fields(object);
    record.time = fields.time();
    record.brox_version = fields.text("brox");
    record.session = fields.text_or_empty("session");
    record.guard = fields.text("guard");
    record.value = fields.text("value");
}

json text_or_null(std::string_view text, std::size_t max) {
    return text.empty() ? json(nullptr) : json(bounded(text, max));
}

// A record with each text cut to `max_text` bytes and the session to half of that.
json to_json(const StopRecord& record, std::size_t max_text) {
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
    out[std::string(kStopMarker)] = kShape;
    out["time"] = stop_time_text(record.time);
    out["brox"] = record.brox_version;
    out["session"] = text_or_null(record.session, max_text / 2);
    out["stop_hook_active"] = record.stop_hook_active;
    out["settings"] = std::move(settings);
    out["home"] = bounded(record.home, max_text);
    out["installed"] = record.installed ? json(*record.installed) : json(nullptr);
    out["verdict"] = record.verdict;
    out["did"] = bounded(record.did, max_text);
    out["spool"] = record.spool ? json(bounded(*record.spool, max_text)) : json(nullptr);
    out["stderr"] = std::move(lines);
    return out;
}

json to_json(const GuardedStop& record, std::size_t max_text) {
    json out;
    out[std::string(kGuardedMarker)] = kShape;
    out["time"] = stop_time_text(record.time);
    out["brox"] = record.brox_version;
    out["session"] = text_or_null(record.session, max_text / 2);
    out["guard"] = record.guard;
    out["value"] = bounded(record.value, max_text);
    return out;
}

template <typename Record>
std::string render(const Record& record) {
    // A control character takes six bytes in JSON and a byte that is no UTF-8 three, so texts
    // of kMaxText bytes may render to several times that: they are cut shorter until the
    // record fits. At 32 bytes each, the sixteen texts and the session take at most 3.5 KiB.
    // A session or a path may hold bytes that are no UTF-8: they are replaced, not refused.
    std::string rendered;
    for (std::size_t max_text = kMaxText; max_text >= 32; max_text /= 2) {
        rendered = to_json(record, max_text).dump(-1, ' ', false, json::error_handler_t::replace);
        rendered += '\n';
        if (rendered.size() <= kMaxWrittenStopRecordBytes) break;
    }
    return rendered;
}

template <typename Read>
constexpr std::string_view marker_of() {
    return std::is_same_v<Read, StopRecordRead> ? kStopMarker : kGuardedMarker;
}

// Reads the record at `path`; `file` keeps what the file held. The record's time is the later
// of the one it names and the one a Stop that said the same marked on the file.
template <typename Read>
Read read_record(const std::string& path, FileText& file) {
    Read read;
    read.path = path;
    file = read_file(path, kMaxStopRecordBytes, O_NOFOLLOW);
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
    if (!object.contains(std::string(marker_of<Read>()))) {
        read.state = StopRecordState::foreign;
        return read;
    }
    try {
        parse(object, read.record);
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

template <typename Read, typename Record>
Kept keep(const std::string& path, const Record& record) {
    FileText file;
    // What brox cannot read as a record of its own, or as a file at all, is someone else's to
    // keep or move.
    Read existing = read_record<Read>(path, file);
    if (existing.state == StopRecordState::foreign ||
        existing.state == StopRecordState::unreadable) {
        throw RecordInTheWay(existing);
    }
    if (existing.state == StopRecordState::ok) {
        Record earlier = record;
        earlier.time = existing.record.time;
        if (render(earlier) == file.text) {
            check(::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW), "utimensat",
                  path);
            return Kept::marked;
        }
    }
    // Not synced: a record lost in a crash costs nothing but the record. Stops that run at once
    // each write their own, and the last rename wins.
    PreparedReplacement(path, render(record), {.synced = false, .serialised = false}).commit();
    return Kept::written;
}

template <typename Read>
Read read_at(const std::string& path) {
    FileText file;
    Read read = read_record<Read>(path, file);
    if (read.state == StopRecordState::ok) {
        read.record.time = std::max(read.record.time, file.modified);
    }
    return read;
}

}  // namespace

std::string stop_time_text(std::time_t time) {
    std::tm tm{};
    ::gmtime_r(&time, &tm);
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(text, n);
}

std::string stop_record_path(const std::string& home) {
    return home + "/last-stop.json";
}

std::string guarded_stop_path(const std::string& home) {
    return home + "/last-guarded-stop.json";
}

std::vector<Setting> settings_of(const Environment& env) {
    std::vector<Setting> settings;
    settings.reserve(std::size(kEnvironmentVariables));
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

std::string render_stop_record(const StopRecord& record) {
    return render(record);
}

RecordInTheWay::RecordInTheWay(RecordFile found)
    : std::runtime_error("not brox's record of a Stop: " + found.path), found_(std::move(found)) {}

Kept write_stop_record(const std::string& home, const StopRecord& record) {
    return keep<StopRecordRead>(stop_record_path(home), record);
}

Kept write_guarded_stop(const std::string& home, const GuardedStop& record) {
    return keep<GuardedStopRead>(guarded_stop_path(home), record);
}

StopRecordRead read_stop_record(const std::string& home) {
    return read_at<StopRecordRead>(stop_record_path(home));
}

GuardedStopRead read_guarded_stop(const std::string& home) {
    return read_at<GuardedStopRead>(guarded_stop_path(home));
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
