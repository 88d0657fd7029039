#include "setups.h"

namespace brox_test {

std::vector<Setup> command_line_setups() {
    return {};
}

}  // namespace brox_test
