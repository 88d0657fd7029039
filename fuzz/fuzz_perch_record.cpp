// A perch's info.json, written by another program and possibly hand-edited.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "brox/home/perch.h"
#include "brox/sys/sys.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<brox::PerchRecord> record = brox::parse_perch_record(text);
    if (!record) return 0;
    FUZZ_CHECK(record->session_id.size() <= size);
    // Only ever called with pids the record names; must not signal a process group or all.
    if (record->pid <= 0) FUZZ_CHECK(!brox::process_running(record->pid));
    return 0;
}
