#pragma once

// The words of what stands in the way: each reason the lower layers return as data (a kind, a
// path, an errno, what a file held), said once, here, in one sentence with what fixes it.

#include <exception>
#include <string>
#include <string_view>

#include "brox/decision/delivery_check.h"
#include "brox/home/environment.h"
#include "brox/home/perch.h"
#include "brox/home/sentinel.h"
#include "brox/home/stop_record.h"
#include "brox/spool/spool_problem.h"
#include "brox/sys/standard_output.h"
#include "brox/sys/sys.h"

namespace brox {

// What fixes errno `error` met at `path`: "user 1000 needs write access to /h", "/h is on a
// read-only file system: make it writable", "... move it aside"; empty when there is nothing a
// user can do.
std::string remedy(int error, std::string_view path);

// "<thing> <path> cannot be <done> (<strerror>)<consequence>; <remedy>", for a check that met
// errno `error` at `path`; without the remedy when there is none. `consequence` starts with its
// own separator (", so the sentinel cannot move on").
std::string cannot_be(std::string_view thing, std::string_view path, std::string_view done,
                      int error, std::string_view consequence = {});

// One clause for a caught exception: a failed system call with its remedy ("open /h/x.lock:
// Read-only file system; /h is on a read-only file system: make it writable"), a spool, a
// sentinel link or a record in the way in their words, anything else as it says itself.
std::string explain(const std::exception& error);

// Why a file could not be read: "No such file or directory", "not a regular file", "larger than
// the 16 MiB brox reads" (with the `limit` when it is known) or strerror.
std::string read_status_text(ReadStatus status, int error, std::size_t limit = 0);
std::string read_status_text(const FileText& file);

// "ZUB_HOME" or "$HOME/.zub": where the home was taken from.
std::string_view home_source_text(HomeSource source);
// Why there is no home that can serve, and what to set.
std::string home_problem_text(const HomeProblem& problem);

// "built in" or "ZUB_OVERRIDE_PKG_VERSION": where the installed version came from.
std::string_view installed_source_text(InstalledSource source);
// That the override names no version, so that nothing is announced or recorded, and its fix.
std::string override_mistake_text(const OverrideMistake& mistake);
// What fixes the override: "drop the leading v: ZUB_OVERRIDE_PKG_VERSION=1.3.0", ...
std::string override_mistake_fix(const OverrideMistake& mistake);

// Why a sentinel is no sentinel, with what it held: `its "version" "v1" is not a semantic
// version; it held "{\"version\":\"v1\"}"`.
std::string sentinel_defect_text(const Sentinel& sentinel);
// That a symlink stands in the sentinel's place, which brox never writes through, and the fix,
// which depends on what it points to.
std::string linked_sentinel_text(const std::string& path, SentinelState target);

std::string spool_problem_text(const SpoolProblem& problem);
std::string delivery_problem_text(const DeliveryCheck& check);

// Why a perch was passed over, in a few words: "info.json is not JSON: at byte 12, ...",
// "pid 42 is not running"; "usable" for one that was not.
std::string perch_entry_text(const PerchEntry& entry);

// "/h/broxery", or "/h/broxery, which does not exist" where it could not be listed.
std::string broxery_listing_text(const std::string& broxery, int error);

// What is wrong with the file in the record's place: "is a symlink, which brox does not
// follow", "is no JSON object", ...; empty for a record that is missing or fine.
std::string stop_record_problem_text(const RecordFile& read);

// "could not write the notes to standard output: No space left on device".
std::string output_not_written(const OutputFailure& failure);

}  // namespace brox
