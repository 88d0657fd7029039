#include "brox/stop_record.h"

#include <fcntl.h>
#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "brox/atomic_file.h"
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

constexpr std::array<std::string_view, 6> kSettingNames = {
    "ZERIRA_PLUGIN_ROOT",    "ZUB_OVERRIDE_PKG_VERSION", "ZUB_HOME", "HOME",
    "ZUB_NO_VERSION_NOTICE", "BROX_ECHO_COMMUNE"};

// `text` cut to at most `max` bytes, at the start of a UTF-8 sequence, with "..." where it was
// cut.
std::string bounded(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t cut = max - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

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

// The record's fields from its JSON; throws std::runtime_error naming the first that is amiss.
StopRecord parse_record(const json& object) {
    auto text = [&](const char* key) -> std::string {
        const json& value = object.at(key);
        if (!value.is_string()) throw std::runtime_error(fmt::format("its {} is no string", key));
        return value.get<std::string>();
    };
    StopRecord record;
    std::optional<std::time_t> time = parse_utc(text("time"));
    if (!time) throw std::runtime_error("its time is not YYYY-MM-DDTHH:MM:SSZ");
    record.time = *time;
    record.brox_version = text("brox");
    if (!object.at("session").is_null()) record.session = text("session");
    if (!object.at("stop_hook_active").is_boolean()) {
        throw std::runtime_error("its stop_hook_active is no boolean");
    }
    record.stop_hook_active = object.at("stop_hook_active").get<bool>();
    const json& settings = object.at("settings");
    if (!settings.is_object()) throw std::runtime_error("its settings are no object");
    for (std::string_view name : kSettingNames) {
        Setting setting{name, std::nullopt};
        auto found = settings.find(std::string(name));
        if (found != settings.end() && found->is_string())
            setting.value = found->get<std::string>();
        record.settings.push_back(std::move(setting));
    }
    record.home = text("home");
    record.verdict = text("verdict");
    record.did = text("did");
    const json& lines = object.at("stderr");
    if (!lines.is_array()) throw std::runtime_error("its stderr is no array");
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
    auto value_if = [](bool set, const std::string& value) {
        return set ? std::optional<std::string>(value) : std::nullopt;
    };
    return {{kSettingNames[0], env.plugin_root},
            {kSettingNames[1], env.override_version},
            {kSettingNames[2], env.zub_home},
            {kSettingNames[3], env.user_directory},
            {kSettingNames[4], value_if(env.notice_off, env.notice_off_value)},
            {kSettingNames[5], value_if(env.echo_commune, env.echo_commune_value)}};
}

Environment environment_of(const std::vector<Setting>& settings) {
    Environment env;
    for (const Setting& setting : settings) {
        const std::optional<std::string>& value = setting.value;
        if (setting.name == kSettingNames[0]) env.plugin_root = value;
        if (setting.name == kSettingNames[1]) env.override_version = value;
        if (setting.name == kSettingNames[2]) env.zub_home = value;
        if (setting.name == kSettingNames[3]) env.user_directory = value;
        if (setting.name == kSettingNames[4]) {
            env.notice_off = value.has_value();
            env.notice_off_value = value.value_or("");
        }
        if (setting.name == kSettingNames[5]) {
            env.echo_commune = value.has_value();
            env.echo_commune_value = value.value_or("");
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

void write_stop_record(const std::string& home, const StopRecord& record) {
    const std::string path = stop_record_path(home);
    // What brox cannot read as a record of its own, or as a file at all, is someone else's to
    // keep or move.
    StopRecordRead existing = read_stop_record(home);
    if (existing.state == StopRecordState::foreign ||
        existing.state == StopRecordState::unreadable) {
        throw std::runtime_error(fmt::format(
            "the record of this Stop is not kept: {} {}, so it is left as it is; move it aside",
            path, existing.problem));
    }
    // Not synced: a record lost in a crash costs nothing but the record, and a Stop that waits
    // for a perch writes it at every Stop. Stops that run at once each write their own, and the
    // last rename wins.
    PreparedReplacement(path, render_stop_record(record), {.synced = false, .serialised = false})
        .commit();
}

StopRecordRead read_stop_record(const std::string& home) {
    StopRecordRead read;
    const std::string path = stop_record_path(home);
    FileText file = read_file(path, kMaxStopRecordBytes, O_NOFOLLOW);
    switch (file.status) {
        case ReadStatus::absent:
            return read;
        case ReadStatus::ok:
            break;
        case ReadStatus::failed:
            read.state = StopRecordState::unreadable;
            read.problem = file.error == ELOOP ? "is a symlink, which brox does not follow"
                                               : "cannot be read (" + file.describe() + ")";
            return read;
        case ReadStatus::not_regular:
        case ReadStatus::too_large:
            read.state = StopRecordState::unreadable;
            read.problem = "is " + file.describe();
            return read;
    }
    json object = json::parse(file.text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        read.state = StopRecordState::malformed;
        read.problem = "is no JSON object";
        return read;
    }
    if (!object.contains(std::string(kMarker))) {
        read.state = StopRecordState::foreign;
        read.problem = "is a JSON object, but no record of brox's";
        return read;
    }
    try {
        read.record = parse_record(object);
        read.state = StopRecordState::ok;
    } catch (const json::exception&) {
        read.state = StopRecordState::malformed;
        read.problem = "is no record brox can read: a field is missing";
    } catch (const std::runtime_error& e) {
        read.state = StopRecordState::malformed;
        read.problem = fmt::format("is no record brox can read: {}", e.what());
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
