// Resources: the built-in resource folders, searched in order: folders added
// at run time (downloaded content), the generated media of the build, then
// the repository's content/Resources. Paths are written without extension,
// relative to a resource folder ("Music/NeonRunner", "LineDance/Obstacle/Slide").
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AudioClip;

class Resources {
public:
  // First file found for `path` + one of `extensions` (each with its dot;
  // an empty string tries the path as given).
  static std::optional<std::filesystem::path> FindFile(const std::string& path,
                                                       const std::vector<std::string>& extensions);
  static std::optional<std::string> LoadText(const std::string& path, const std::string& extension = ".json");
  // Decoded audio clip (.ogg, .wav, .flac, .mp3, .opus), cached by path.
  static std::shared_ptr<AudioClip> LoadAudioClip(const std::string& path);
  static void ClearCache();

  static std::vector<std::filesystem::path> roots();
  static void AddRoot(const std::filesystem::path& root);  // searched first
  static void SetRoots(std::vector<std::filesystem::path> roots);
};

}  // namespace engine
