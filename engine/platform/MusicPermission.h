// MusicPermission: whether the game may read the player's music folder.
//
// In the window the player is asked once, in a dialog over the game
// ("Allow Kuvo to read your music folder?" with the folder shown); a grant is
// remembered in the settings for that folder until revoked, a refusal only
// answers the request at hand, so the next import asks again. Runs without a
// window answer by the host's policy instead (granted by a command-line flag,
// else refused) and never ask.
//
// Answers always arrive on the main thread, at the earliest in the next
// frame, never inside Request.
#pragma once
#include <functional>
#include <string>

namespace engine {

enum class MusicAccessPolicy {
  Ask,      // ask the player unless a grant for the folder is remembered
  Granted,  // granted without asking, nothing remembered
  Refused,  // refused without asking
};

struct MusicPermission {
  // Setting that remembers the folder a grant was given for.
  static constexpr const char* kSettingKey = "MusicFolderAccess";
  // Template of the dialog (a prefab with "Question", "Folder", "ButtonAllow", "ButtonDeny").
  static constexpr const char* kDialogTemplate = "UI/PermissionDialog";

  static void SetPolicy(MusicAccessPolicy policy);
  static MusicAccessPolicy policy();

  // Whether reading the music folder is allowed now, without asking.
  static bool IsGranted();
  // Asks (or answers from the policy or the remembered grant) and calls
  // `answer` with the result. Requests made while the dialog is open share it.
  static void Request(std::function<void(bool granted)> answer);
  // Forgets a remembered grant: the next request asks again.
  static void Revoke();
  // The dialog is showing.
  static bool isAsking();

  // Drops pending requests and the dialog (tests, the host's shutdown).
  static void Reset();
};

}  // namespace engine
