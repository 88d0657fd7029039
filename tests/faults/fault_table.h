#pragma once
// Which cases of the suite must catch each broken brox, and with what.

#include <string>
#include <string_view>
#include <vector>

namespace brox_test {

struct ExpectedFailure {
    std::string case_name;
    std::string message_part;  // must occur in the case's failure report
};

struct FaultRow {
    std::string standin;  // a script in standins/; kRealBrox is the brox of this build
    std::vector<ExpectedFailure> failures;  // exactly these cases fail
};

inline constexpr char kRealBrox[] = "real_brox";

const std::vector<FaultRow>& fault_table();

}  // namespace brox_test
