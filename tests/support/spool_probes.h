#pragma once
// Read-only looks into a perch's message spool,
// <home>/broxery/<perch id>/spool.db. Every failure folds into 0 or
// nothing; a probe never creates a file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brox_test {

std::filesystem::path spool_path(const std::filesystem::path& home, std::string_view perch_id);

std::int64_t spool_version_change_count(const std::filesystem::path& home,
                                        std::string_view perch_id);
// The version-change rows addressed to the perch itself (to_id = perch_id): 0 without a spool,
// nothing when there is one that cannot be read.
std::optional<std::int64_t> spool_version_changes_to_perch(const std::filesystem::path& home,
                                                           std::string_view perch_id);
// The verdict of PRAGMA integrity_check ("ok" for a sound spool, else its
// findings or why the check could not run); nothing when there is no spool.
std::optional<std::string> spool_integrity(const std::filesystem::path& home,
                                           std::string_view perch_id);
std::optional<std::string> spool_latest_version_change_body(const std::filesystem::path& home,
                                                            std::string_view perch_id);
// True when the spool has the messages table without brox's index on it (messages_from_id_id),
// which no later Stop adds; false without a spool or without the table.
bool spool_table_lacks_index(const std::filesystem::path& home, std::string_view perch_id);

}  // namespace brox_test
