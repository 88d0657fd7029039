// A stand-in child for the child-run tests. The first argument picks what
// it does:
//   exit K           exit with code K without reading stdin
//   echo             copy stdin to stdout
//   flood N          write N MiB to stdout and N MiB to stderr, interleaved
//   invalid-utf8     write bytes that are not UTF-8 to both streams
//   signal S         die of signal S
//   env NAME...      print "NAME=value" or "NAME unset" for each name
//   args ...         print the argument count, then each argument on a line
// Exits 2 on a usage error and 3 when writing fails.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n == -1 && errno == EINTR) continue;
        if (n == -1) std::_Exit(3);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

int echo() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == -1 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? 0 : 3;
        write_all(STDOUT_FILENO, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

int flood(int mebibytes) {
    const std::string out_chunk(65536, 'o');
    const std::string err_chunk(65536, 'e');
    for (int i = 0; i < mebibytes * 16; ++i) {
        write_all(STDOUT_FILENO, out_chunk);
        write_all(STDERR_FILENO, err_chunk);
    }
    return 0;
}

int die_of(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return 4;  // the signal did not end the process
}

int print_env(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        const char* value = std::getenv(argv[i]);
        write_all(
            STDOUT_FILENO,
            std::string(argv[i]) + (value != nullptr ? std::string("=") + value : " unset") + "\n");
    }
    return 0;
}

int print_args(int argc, char** argv) {
    write_all(STDOUT_FILENO, std::to_string(argc - 1) + "\n");
    for (int i = 1; i < argc; ++i) write_all(STDOUT_FILENO, std::string(argv[i]) + "\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string_view mode = argv[1];
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "echo") return echo();
    if (mode == "flood" && argc == 3) return flood(std::atoi(argv[2]));
    if (mode == "invalid-utf8") {
        write_all(STDOUT_FILENO,
                  "a\xff"
                  "b\xc3");
        write_all(STDERR_FILENO, "\xed\xa0\x80!");
        return 0;
    }
    if (mode == "signal" && argc == 3) return die_of(std::atoi(argv[2]));
    if (mode == "env") return print_env(argc, argv);
    if (mode == "args") return print_args(argc, argv);
    return 2;
}
