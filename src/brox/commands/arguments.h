#pragma once

// What the command line gave one command: its positional arguments in order, the value of
// each option given, and the flags given. The parser has already refused a command line that a
// command's parameters do not allow, so a command reads these without checking them again.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brox {

struct Arguments {
    std::vector<std::string> positionals;
    std::map<std::string, std::string, std::less<>> options;  // "--session" -> its one value
    std::vector<std::string> flags;                           // "--json"

    bool flag(std::string_view name) const {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    }
    std::optional<std::string> option(std::string_view name) const {
        auto found = options.find(name);
        if (found == options.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> positional(std::size_t index) const {
        if (index >= positionals.size()) return std::nullopt;
        return positionals[index];
    }
};

}  // namespace brox
