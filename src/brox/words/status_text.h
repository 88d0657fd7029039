#pragma once

// version-status's report rendered: as lines of text, the verdict first, or as one JSON object
// whose members follow the lines section by section. Rendering does no I/O and decides nothing:
// everything it shows was gathered in the StatusReport.

#include <string>

#include "brox/decision/status_report.h"

namespace brox {

// A judgement's verdict in one line: "pending: 1.10.5 -> 1.10.10 (5 releases); ...".
std::string verdict_line(const Judgement& judgement);

// The verdict line followed by the details, one per line, ending in a line break.
std::string render_status_text(const StatusReport& report);

// For --block where the host's settings are judged: whose block it is, and why.
std::string block_of_the_host(const StatusReport& report);

// For --block with no notice pending: where the block went, where the record of the last Stop
// shows that it announced the notice of the installed version. Empty otherwise.
std::string delivered_block(const StatusReport& report);

// The whole report as one compact JSON object with stable keys, ending in a line break.
std::string render_status_json(const StatusReport& report);

}  // namespace brox
