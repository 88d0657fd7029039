#pragma once

// What the next Stop needs to deliver a pending notice, checked without writing, creating or
// locking anything: the home writable for the sentinel's replacement, the lock file openable
// for writing, and a spool (and perch directory) that can take the row.

#include <string>

#include "brox/decision.h"
#include "brox/spool.h"

namespace brox {

struct DeliveryCheck {
    SpoolInspection spool;
    // The first thing that would stop the delivery, with its fix; empty when nothing would.
    std::string problem;
};

// For reads with a home and the session's perch.
DeliveryCheck check_delivery(const Reads& reads);

}  // namespace brox
