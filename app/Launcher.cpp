// kuvo: the command a player types. `kuvo analyze` runs here, in a process
// that loads only the decoders, and so do the answers that need no game:
// `--help`, `--version` and a command line that cannot be read (the game's
// own parser, linked here too, decides, so both always agree). Everything
// else is the game, which lives in kuvo-game beside this binary and takes
// over this process (same arguments, same process id), so the analysis and
// these answers never pay for loading the window, GL, font and audio-device
// libraries, and the game pays one exec.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AnalyzeCommand.h"
#include "Options.h"

namespace {

std::filesystem::path GameBinary() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()) / "kuvo-game";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "analyze") == 0) return RunAnalyzeCommand(argc - 1, argv + 1);
  // The same answers, in the same words, as kuvo-game's main gives them.
  const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto answered = AnswerWithoutTheGame(options, KUVO_VERSION)) return *answered;
  const std::string game = GameBinary().string();
  ::execv(game.c_str(), argv);
  std::fprintf(stderr, "kuvo: cannot start the game %s: %s\n", game.c_str(), std::strerror(errno));
  return 2;
}
