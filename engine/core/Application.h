// Application: where the game keeps its files, and the process-level events
// (pause, quit). The host (app/main) sets the folders from the command line
// before the first frame.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

class Application {
public:
  // Player's files: $XDG_DATA_HOME/kuvo (or ~/.local/share/kuvo), or --data-dir.
  static std::filesystem::path persistentDataPath();
  static void SetPersistentDataPath(std::filesystem::path path);
  // Read-only files shipped with the game (content/StreamingAssets).
  // Where the game's read-only data lives: <dir>/content (scenes, resources)
  // and <dir>/generated (generated media, packaged databases). It is found
  // from the executable: <exe dir>/share/kuvo in a build tree, <exe
  // dir>/../share/kuvo in an installed prefix (bin/ beside share/);
  // KUVO_SHARE_DIR overrides both.
  static std::filesystem::path shareDataPath();
  static std::filesystem::path contentPath();    // shareDataPath() / "content"
  static std::filesystem::path generatedPath();  // shareDataPath() / "generated"

  static std::filesystem::path streamingAssetsPath();
  static void SetStreamingAssetsPath(std::filesystem::path path);
  // The application package's own files (packaged databases, first-run files).
  static std::filesystem::path packagePath();
  static void SetPackagePath(std::filesystem::path path);

  static std::string version();
  static bool isHeadless();
  static void SetHeadless(bool headless);

  // Asks the host to end the process after this frame; quit listeners and
  // OnApplicationQuit run once, from the host's shutdown.
  static void Quit();
  static bool quitRequested();
  static void ClearQuitRequest();
  // The host calls these.
  static void NotifyPause(bool paused);
  static void NotifyQuit();
  static int AddQuitListener(std::function<void()> fn);
};

}  // namespace engine
