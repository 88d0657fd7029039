#include "brox/words/problem_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "brox/sys/sys.h"
#include "fixtures.h"
#include "sandbox.h"

namespace brox {
namespace {

// The remedy names the entry whose permissions or file system decide: the path itself when it
// is there, the directory it would be created in when it is not; an error no user can act on
// has none, and a sentence built on it ends with the error.
TEST(problem_text, names_the_entry_that_decides_and_ends_cleanly_without_a_remedy) {
    brox_test::Sandbox dir;
    const std::string existing = dir / "existing";
    brox_test::write_file(existing, "");
    const std::string missing = dir / "missing";
    const std::string user = std::to_string(::geteuid());
    struct Case {
        const char* name;
        int error;
        std::string path;
        std::string remedy;  // empty: none
    };
    const Case cases[] = {
        {"write access to what is there", EACCES, existing,
         "user " + user + " needs write access to " + existing},
        {"write access to where it is to be created", EACCES, missing,
         "user " + user + " needs write access to " + dir.root().string()},
        {"a read-only file system under what is there", EROFS, existing,
         existing + " is on a read-only file system: make it writable"},
        {"a read-only file system where it is to be created", EROFS, missing,
         dir.root().string() + " is on a read-only file system: make it writable"},
        {"a full file system", ENOSPC, missing,
         "the file system of " + dir.root().string() + " is full: free some space"},
        {"a quota reached", EDQUOT, existing,
         "the file system of " + dir.root().string() + " is full: free some space"},
        {"a name too long", ENAMETOOLONG, missing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remedy(c.error, c.path), c.remedy);

        const std::string said =
            fmt::format("the file {} cannot be written ({})", c.path, std::strerror(c.error));
        const std::string whole = c.remedy.empty() ? said : said + "; " + c.remedy;
        EXPECT_EQ(cannot_be("the file", c.path, "written", c.error), whole);
        EXPECT_EQ(cannot_be("the file", c.path, "written", c.error, ", so nothing moves on"),
                  c.remedy.empty() ? said + ", so nothing moves on"
                                   : said + ", so nothing moves on; " + c.remedy);

        const std::string what = fmt::format("open {}: {}", c.path, std::strerror(c.error));
        EXPECT_EQ(explain(FileError(c.error, "open", c.path)),
                  c.remedy.empty() ? what : what + "; " + c.remedy);
    }
}

}  // namespace
}  // namespace brox
