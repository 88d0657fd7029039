#include "suite_report.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "sandbox.h"
#include "text.h"

namespace brox_test {

namespace {

// Variables that would change which cases the suite runs, or keep its
// sandboxes, if they leaked in from the driver's own environment.
constexpr const char* kRunnerVariables[] = {
    "GTEST_FILTER",
    "GTEST_ALSO_RUN_DISABLED_TESTS",
    "GTEST_REPEAT",
    "GTEST_SHUFFLE",
    "GTEST_RANDOM_SEED",
    "GTEST_TOTAL_SHARDS",
    "GTEST_SHARD_INDEX",
    "GTEST_SHARD_STATUS_FILE",
    "GTEST_OUTPUT",
    "GTEST_FAIL_FAST",
    "GTEST_BREAK_ON_FAILURE",
    "GTEST_THROW_ON_FAILURE",
    "VERSION_CHANGELOG_KEEP_SANDBOX",
};

// GoogleTest 1.12 writes each byte of a non-ASCII UTF-8 sequence into its
// JSON report as a separate \u00XX escape, so the parsed text holds one
// code point per original byte. Packing those code points back into bytes
// recovers the original text; a text that does not come back as valid
// UTF-8 that way was not written like that and is kept as it is.
std::string undo_bytewise_escapes(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes += text[i];
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            bytes += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
            ++i;
        } else {
            return text;  // a code point above U+00FF: real UTF-8 already
        }
    }
    return is_valid_utf8(bytes) ? bytes : text;
}

void read_report(const std::filesystem::path& json_path, SuiteReport& report) {
    std::ifstream in(json_path);
    if (!in) {
        throw std::runtime_error("the suite wrote no report at " + json_path.string() +
                                 "\nsuite stdout:\n" + report.run.stdout_bytes +
                                 "\nsuite stderr:\n" + report.run.stderr_bytes);
    }
    const nlohmann::json doc = nlohmann::json::parse(in);
    for (const nlohmann::json& suite : doc.at("testsuites")) {
        for (const nlohmann::json& test : suite.at("testsuite")) {
            ++report.cases_run;
            if (!test.contains("failures")) continue;
            std::string& texts = report.failures[test.at("name").get<std::string>()];
            for (const nlohmann::json& failure : test.at("failures")) {
                texts += undo_bytewise_escapes(failure.at("failure").get<std::string>());
                texts += '\n';
            }
        }
    }
}

}  // namespace

SuiteReport run_suite_against(const std::filesystem::path& brox) {
    const Sandbox report_dir;
    const std::filesystem::path json_path = report_dir.root() / "report.json";

    Invocation suite;
    suite.program = VERSION_CHANGELOG_PATH;
    suite.args = {"--gtest_output=json:" + json_path.string()};
    suite.set_env("BROX_BIN", brox.string());
    suite.set_env("BROX_REAL", BROX_REAL_PATH);
    for (const char* name : kRunnerVariables) suite.remove_env(name);

    SuiteReport report;
    report.run = run_and_capture(suite, std::nullopt);
    read_report(json_path, report);
    return report;
}

}  // namespace brox_test
