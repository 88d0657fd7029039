#include <CLI/CLI.hpp>

#include <string>

int main(int argc, char** argv) {
  CLI::App app{"brox"};
  app.require_subcommand(1);
  app.add_subcommand("hook-idle", "Run the Stop hook");
  std::string version;
  auto* remind = app.add_subcommand("version-remind", "Set the last seen version");
  remind->add_option("version", version)->required();
  CLI11_PARSE(app, argc, argv);
  return 0;
}
