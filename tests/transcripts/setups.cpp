/*
 * Joins the rows of the seven tables into one vector, in the order listed, built on the first call
 * and shared by reference afterwards.
 */
#include "setups.h"

namespace brox_test {

const std::vector<Setup>& all_setups() {
    static const std::vector<Setup> all = [] {
        std::vector<Setup> rows;
        for (auto table : {verdict_setups, environment_setups, delivery_setups, stop_setups,
                           host_setups, changelog_setups, command_line_setups}) {
            for (Setup& setup : table()) rows.push_back(std::move(setup));
        }
        return rows;
    }();
    return all;
}

}  // namespace brox_test
