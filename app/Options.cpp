/*
 * Turns the two command lines, the game's and the analyzer's, into plain option structs and
 * answers the requests that need no game. Both parsers walk the arguments once, left to right, and
 * stop at the first problem, which they leave as text in `error` instead of printing or exiting. A
 * struct with an error is only partly filled, so `error` has to be looked at before any other
 * field. AnswerWithoutTheGame does that for the game's options and turns the outcome into an exit
 * code, or into nothing when the game should start.
 */
#include "Options.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace {
// Numbers are read whole: no leading blanks or signs the type cannot hold,
// nothing after the digits, nothing wrapped into range, no NaN or infinity,
// so a typo is refused instead of quietly becoming another number.
bool ParseWhole(const std::string& text, long long low, long long high, long long& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus, so one plus is skipped by hand: "+5" reads as 5. A
  // lone "+" leaves nothing to read and is refused below.
  if (first != last && *first == '+') ++first;
  long long value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  // `end != last` catches leftovers such as "12x" or "1.5", and `ec` catches values too big for a
  // long long. `out` is written only on success, so the caller's starting value survives a
  // failure.
  if (first == last || ec != std::errc() || end != last || value < low || value > high) return false;
  out = value;
  return true;
}

// Same rules as ParseWhole, for decimals and exponents: "2.5" and "1e3" both pass. from_chars also
// reads "nan" and "inf", and NaN would slip through both range comparisons because each is false
// for it, hence the isfinite test.
bool ParseReal(const std::string& text, double low, double high, double& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || end != last || !std::isfinite(value) || value < low || value > high)
    return false;
  out = value;
  return true;
}

// Longer than anyone could want to wait, short enough that the frame count
// at the highest rate stays far inside a 64-bit count.
constexpr double kMaxSeconds = 1e9;
}  // namespace

// The raw string begins right at "usage:" and ends with its own line break, so it must be printed
// as it stands, with nothing added. The options listed here are matched by hand in ParseOptions; a
// new one has to be added in both places.
std::string UsageText() {
  return R"(usage: kuvo [options]
       kuvo analyze AUDIO [-o FILE] [--plot FILE.png] [--json]

Opens the game window. Options:
  --help                 show this text and exit
  --version              print the version and exit
  --headless             run without window or audio device on a fixed-step clock
  --frames N             (headless) run N frames, then exit
  --seconds S            (headless) run S seconds of game time at most, then exit
  --fps F                (headless) frames per simulated second (default 60)
  --data-dir DIR         keep the player's files in DIR (default $XDG_DATA_HOME/kuvo)
  --music-dir DIR        where the music import looks for songs
  --grant-music          (headless) allow the import to read the music folder
  --revoke-music         forget that the music folder may be read
  --import               (headless) import the music folder, print the songs
  --scene NAME           start in scene NAME
  --update-url URL       check URL (a folder made by kuvo-pack) for resource updates first
  --song ID              start a game of song ID straight away
  --mode kuvo|my         the song is built in (kuvo) or imported (my)
  --autoplay             a bot makes every gesture, landing on the beat
  --bot exact|jittered|spam  (with --autoplay) which bot: on the beat, off it by a
                         normal error of sd 40 ms, or tap/up/right every 0.15 s
  --bot-late MS          (with --autoplay) the bot's presses land MS late (negative: early)
  --rules classic|precise   the rule set the game is judged by
  --difficulty easy|normal|hard  which chart of the song is played
  --revive never|video   (headless) how the revive offer is answered
  --seed N               (headless) seed of the random source (camera schedule, figure choices)
  --input FILE           replay recorded touches from FILE
  --record FILE          record every touch with its song time to FILE
  --tutorial             play the tutorial
  --fullscreen           open the window full screen
  --windowed WxH         open a window of W by H pixels
  --screenshot FILE.png  write what the window shows to FILE.png and exit
  --at SECONDS           song time of the screenshot
  --show-fps             draw the frame rate in the window's corner
  --quality LEVEL        graphics quality: low, medium, high or auto (the setting otherwise)
  --steps FILE           play the player steps listed in FILE (see README); exits 0 when
                         every step passed, 1 when one failed, 2 when FILE is malformed
)";
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  // Steps `i` onto the value, so the loop does not read it again as an option. The value is taken
  // whatever it looks like, which lets `--bot-late -20` work. Null means the value is missing and
  // `error` is already set, so callers just skip their own check.
  auto need = [&](size_t& i, const std::string& flag) -> const std::string* {
    if (i + 1 >= args.size()) {
      o.error = flag + " needs a value";
      return nullptr;
    }
    return &args[++i];
  };
  // A repeated option overwrites its earlier value, so the last one wins: `--fps 30 --fps 60` runs
  // at 60.
  for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    const std::string* v = nullptr;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--tutorial") {
      o.tutorial = true;
    } else if (a == "--grant-music") {
      o.grantMusic = true;
    } else if (a == "--revoke-music") {
      o.revokeMusic = true;
    } else if (a == "--import") {
      o.importMusic = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--show-fps") {
      o.showFps = true;
    } else if (a == "--quality") {
      if ((v = need(i, a))) {
        std::string lower;
        // tolower is undefined for negative values other than EOF, which a plain char can hold for
        // non-ASCII bytes, so each goes through unsigned char first. "HIGH" is stored as "high",
        // while the error message quotes the text as typed.
        for (char c : *v) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "low" || lower == "medium" || lower == "high" || lower == "auto")
          o.quality = lower;
        else
          o.error = "--quality needs low, medium, high or auto, not \"" + *v + "\"";
      }
    } else if (a == "--frames") {
      long long n = 0;
      // When the value is missing, the && stops before ParseWhole, so the "needs a value" message
      // from `need` is kept. The numeric options below follow the same pattern.
      if ((v = need(i, a)) && !ParseWhole(*v, 0, INT_MAX, n))
        o.error = "--frames needs a whole number from 0 to " + std::to_string(INT_MAX);
      // Set even after a failed parse, then holding 0; the error ends the loop and marks the whole
      // result as unusable.
      o.frames = static_cast<int>(n);
    } else if (a == "--seconds") {
      double s = 0;
      if ((v = need(i, a)) && !ParseReal(*v, 0, kMaxSeconds, s))
        o.error =
            "--seconds needs a number of seconds from 0 to " + std::to_string(static_cast<long long>(kMaxSeconds));
      o.seconds = s;
    } else if (a == "--fps") {
      double f = 0;
      // The lower bound of 1 matters beyond good sense: RunHeadlessFrames divides by this rate to
      // get its time step.
      if ((v = need(i, a)) && !ParseReal(*v, 1, 1000, f)) o.error = "--fps needs a number from 1 to 1000";
      o.fps = f;
    } else if (a == "--song") {
      long long id = 0;
      if ((v = need(i, a)) && !ParseWhole(*v, 1, INT32_MAX, id))
        o.error = "--song needs a song id (a whole number from 1)";
      o.songId = static_cast<int>(id);
    } else if (a == "--seed") {
      long long n = 0;
      // The upper limit is LLONG_MAX although the field is unsigned, because ParseWhole works in
      // signed long long. Every accepted seed therefore converts without changing its value.
      if ((v = need(i, a)) && !ParseWhole(*v, 0, LLONG_MAX, n)) o.error = "--seed needs a whole number from 0";
      o.seed = static_cast<unsigned long long>(n);
    } else if (a == "--at") {
      double s = 0;
      if ((v = need(i, a)) && !ParseReal(*v, 0, kMaxSeconds, s)) o.error = "--at needs a number of seconds";
      o.screenshotAt = s;
    } else if (a == "--mode") {
      if ((v = need(i, a))) {
        // The text is stored before it is checked, so a refused word stays in the field next to
        // the error. The other word options below work the same way, and unlike --quality they
        // match upper and lower case exactly.
        o.mode = *v;
        if (o.mode != "kuvo" && o.mode != "my") o.error = "--mode is kuvo or my";
      }
    } else if (a == "--bot-late") {
      long long n = 0;
      // Both signs are meaningful here: -20 makes presses land 20 ms early, 20 makes them land 20
      // ms late.
      if ((v = need(i, a)) && !ParseWhole(*v, -500, 500, n))
        o.error = "--bot-late needs a whole number of ms from -500 to 500";
      o.botBiasMs = static_cast<double>(n);
    } else if (a == "--rules") {
      if ((v = need(i, a))) {
        o.rules = *v;
        if (o.rules != "classic" && o.rules != "precise") o.error = "--rules is classic or precise";
      }
    } else if (a == "--difficulty") {
      if ((v = need(i, a))) {
        o.difficulty = *v;
        if (o.difficulty != "easy" && o.difficulty != "normal" && o.difficulty != "hard")
          o.error = "--difficulty is easy, normal or hard";
      }
    } else if (a == "--bot") {
      if ((v = need(i, a))) {
        o.bot = *v;
        if (o.bot != "exact" && o.bot != "jittered" && o.bot != "spam") o.error = "--bot is exact, jittered or spam";
      }
    } else if (a == "--revive") {
      if ((v = need(i, a))) {
        o.revive = *v;
        if (o.revive != "never" && o.revive != "video") o.error = "--revive is never or video";
      }
    } else if (a == "--data-dir") {
      if ((v = need(i, a))) {
        o.dataDir = *v;
        // An empty folder name would quietly mean the default folder.
        if (o.dataDir.empty()) o.error = "--data-dir needs a folder name";
      }
    } else if (a == "--music-dir") {
      if ((v = need(i, a))) {
        o.musicDir = *v;
        if (o.musicDir.empty()) o.error = "--music-dir needs a folder name";
      }
    } else if (a == "--scene") {
      // No check for an empty name: FirstScene treats an empty scene as not given and picks the
      // default start.
      if ((v = need(i, a))) o.scene = *v;
    } else if (a == "--update-url") {
      if ((v = need(i, a))) o.updateUrl = *v;
    } else if (a == "--input") {
      if ((v = need(i, a))) o.inputFile = *v;
    } else if (a == "--record") {
      if ((v = need(i, a))) o.recordFile = *v;
    } else if (a == "--windowed") {
      if ((v = need(i, a))) o.windowed = *v;
    } else if (a == "--screenshot") {
      if ((v = need(i, a))) o.screenshot = *v;
    } else if (a == "--steps") {
      if ((v = need(i, a))) o.stepsFile = *v;
    } else {
      // Also reached by a bare word, since the game takes no positional arguments. The launcher
      // handles `analyze` before this parser runs, and only as the first argument.
      o.error = "unknown option " + a;
    }
  }
  return o;
}

std::string AnalyzeUsageText() {
  return "usage: kuvo analyze AUDIO [-o FILE] [--plot FILE.png] [--json] [--threads N]\n"
         "  Analyses AUDIO (WAV, FLAC, OGG, Opus, MP3) like a song played without an\n"
         "  analysis file and writes the analysis file (default: <stem>.json here).\n"
         "  -o FILE          write the analysis file to FILE\n"
         "  --plot FILE.png  draw waveform, spectral flux, threshold and peaks\n"
         "  --json           print the summary as JSON\n"
         "  --threads N      use N worker threads (default: chosen from the song and the free cores)\n";
}

AnalyzeOptions ParseAnalyzeOptions(const std::vector<std::string>& args) {
  AnalyzeOptions a;
  for (size_t i = 0; i < args.size() && a.error.empty(); ++i) {
    const std::string& arg = args[i];
    // Like `need` in ParseOptions, but the caller says what is missing, giving "--plot needs a PNG
    // file name".
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        a.error = fmt::format("{} needs {}", arg, what);
        return nullptr;
      }
      return &args[++i];
    };
    const std::string* v = nullptr;
    if (arg == "-h" || arg == "--help") {
      a.help = true;
    } else if (arg == "-o" || arg == "--output") {
      if ((v = value("a file name"))) a.output = *v;
    } else if (arg == "--plot") {
      if ((v = value("a PNG file name"))) a.plot = *v;
    } else if (arg == "--json") {
      a.json = true;
    } else if (arg == "--threads") {
      if ((v = value("a number"))) {
        char* end = nullptr;
        const long n = std::strtol(v->c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "4x" leaves `*end` at 'x' and is
        // refused. A number too large for a long comes back as LONG_MAX, which the 1024 limit
        // rejects, so errno need not be read.
        if (v->empty() || !end || *end != '\0' || n < 1 || n > 1024) {
          a.error = fmt::format("--threads needs a number from 1 to 1024, not \"{}\"", *v);
        } else {
          a.threads = static_cast<int>(n);
        }
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      a.error = fmt::format("unknown option {}", arg);
    } else if (a.audio.empty()) {
      // A lone "-" lands here too and is taken as the audio name, not as an option.
      a.audio = arg;
    } else {
      a.error = fmt::format("one audio file only (got \"{}\" and \"{}\")", a.audio, arg);
    }
  }
  // Checked after the loop because the file may stand before or after the options. An earlier
  // error keeps its own message, and a request for help needs no file.
  if (a.error.empty() && !a.help && a.audio.empty()) a.error = "no audio file given";
  return a;
}

std::optional<int> AnswerWithoutTheGame(const Options& options, const std::string& version) {
  // Errors come first, so `--help --bogus` prints the complaint and returns 2 instead of the help.
  // With both --help and --version, only the help is shown.
  if (!options.error.empty()) {
    std::fprintf(stderr, "kuvo: %s (see kuvo --help)\n", options.error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kuvo %s\n", version.c_str());
    return 0;
  }
  // No value tells the launcher to go on and start the game.
  return std::nullopt;
}
