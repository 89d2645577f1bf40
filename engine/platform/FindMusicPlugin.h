// The music-finder plug-in on the desktop: the class the game constructs by
// the name "com.kelmargame.findandriodmusic.FindMusic", with
//   "requstePermission"(objectName): asks for access to the music folder
//       (MusicPermission) and answers by calling
//       OnRequestUserPermissionCallback("1" granted, "0" refused) on the scene
//       object of that name, on the main thread;
//   "DoFindMusic"(): the music files of the music folder (MusicFinder), as a
//       list of absolute paths; nothing when access is not granted or the
//       folder cannot be walked. Slow on large folders: call it with
//       CallAsync, which walks off the main thread;
//   "DoFindSkipped"(): the files that walk left out, each as a text
//       "reason<TAB>path" (reason "not-audio" or "unreadable").
#pragma once

namespace engine {

inline constexpr const char* kFindMusicPluginClass = "com.kelmargame.findandriodmusic.FindMusic";

// Registers the class with the PluginBridge. Idempotent.
void RegisterFindMusicPlugin();

}  // namespace engine
