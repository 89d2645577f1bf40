// Options: the command line of `kuvo`, parsed once by main.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::optional<int> frames;
  std::optional<double> seconds;
  double fps = 60.0;
  std::string dataDir;
  std::string musicDir;
  // The music import.
  bool grantMusic = false;   // (headless) the music folder may be read
  bool revokeMusic = false;  // forget the remembered access to the music folder
  bool importMusic = false;  // (headless) import the music folder and list the songs
  std::string scene;
  std::string updateUrl;  // resource server; overrides "a__update_url" of the version file
  // Straight into a game.
  std::optional<int> songId;
  std::string mode = "kuvo";
  bool autoplay = false;
  bool tutorial = false;
  std::string inputFile;
  std::string recordFile;
  std::string revive = "never";
  std::optional<unsigned long long> seed;  // (headless) the random source's seed
  std::string rules;                       // "classic" / "precise"; empty: the player's setting
  std::string difficulty;                  // "easy" / "normal" / "hard"; empty: the player's setting
  std::string bot = "exact";               // with --autoplay: exact, jittered or spam
  double botBiasMs = 0.0;                  // with --autoplay: every press this many ms late
  // Window.
  bool fullscreen = false;
  std::string windowed;
  std::string screenshot;
  std::optional<double> screenshotAt;
  bool showFps = false;
  std::string quality;  // empty: the player's setting
  // Scripted player steps (see README): run them on the normal game.
  std::string stepsFile;
  std::string error;  // set when the command line could not be read
};

Options ParseOptions(const std::vector<std::string>& args);
std::string UsageText();
// The answers that need no game: an option error (exit status 2), --help or
// --version (0). Nothing when the game has to start.
std::optional<int> AnswerWithoutTheGame(const Options& options, const std::string& version);

// `kuvo analyze AUDIO [-o FILE] [--plot FILE.png] [--json] [--threads N]`.
struct AnalyzeOptions {
  std::string audio;
  std::string output;  // empty: <stem>.json in the current folder
  std::string plot;    // empty: no picture
  bool json = false;
  bool help = false;
  int threads = 0;    // 0: chosen from the song and the free cores
  std::string error;  // set when the command line could not be read
};

// `args` are the words after "analyze".
AnalyzeOptions ParseAnalyzeOptions(const std::vector<std::string>& args);
std::string AnalyzeUsageText();
