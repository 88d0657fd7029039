// make_scenario: writes bench/run's fixtures.
//   make_scenario perches HOME COUNT PID   COUNT perches under HOME/broxery (see scenario.h)
//   make_scenario changelog FILE ENTRIES    a changelog of ENTRIES releases; prints the newest
//   make_scenario neighbours ENTRIES        prints the two newest versions of that changelog

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "brox/sys/sys.h"
#include "scenario.h"

int main(int argc, char** argv) {
    try {
        std::string_view what = argc > 1 ? argv[1] : "";
        if (what == "perches" && argc == 5) {
            brox::bench::write_perches(argv[2], std::strtoull(argv[3], nullptr, 10),
                                       std::strtoll(argv[4], nullptr, 10));
            return 0;
        }
        if (what == "changelog" && argc == 4) {
            std::size_t entries = std::strtoull(argv[3], nullptr, 10);
            brox::Fd fd = brox::open_file(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            brox::write_all(fd.get(), brox::bench::changelog_text(entries), argv[2]);
            fd.close(argv[2]);
            std::printf("%s\n", brox::bench::newest_version(entries).c_str());
            return 0;
        }
        if (what == "neighbours" && argc == 3) {
            std::size_t entries = std::strtoull(argv[2], nullptr, 10);
            std::printf("%s %s\n", brox::bench::version_before_newest(entries).c_str(),
                        brox::bench::newest_version(entries).c_str());
            return 0;
        }
        std::fputs(
            "usage: make_scenario perches HOME COUNT PID | changelog FILE ENTRIES | neighbours "
            "ENTRIES\n",
            stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_scenario: %s\n", e.what());
    }
    return 2;
}
