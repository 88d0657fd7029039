#pragma once

// What the next Stop needs to deliver a pending notice, checked without writing, creating or
// locking anything: a sentinel it may replace, the home writable for the sentinel's
// replacement, the lock file openable for writing, and a spool (and perch directory) that can
// take the row.

#include <string>

#include "brox/decision/decision.h"
#include "brox/spool/spool_inspection.h"

namespace brox {

// The first thing that would stop the delivery.
struct DeliveryProblem {
    enum class Kind {
        none,
        linked_sentinel,    // a symlink stands in the sentinel's place: `path`
        home_not_writable,  // `path` is the home, `error` why
        lock_symlink,       // `path` is the lock file
        lock_not_regular,
        lock_not_writable,  // `error` why
        spool,              // the spool's own problem, in the inspection
    };
    Kind kind = Kind::none;
    std::string path;
    int error = 0;

    explicit operator bool() const { return kind != Kind::none; }
};

struct DeliveryCheck {
    SpoolInspection spool;
    DeliveryProblem problem;
};

// For reads with a home and the session's perch.
DeliveryCheck check_delivery(const Reads& reads);

}  // namespace brox
