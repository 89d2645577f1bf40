// ResourcePublisher: turns a content folder into the folder a static web
// server offers to the game's update check.
//
// Input:
//   content/<bundle>/<asset files>   one bundle per folder (name lower-cased);
//                                    the kind follows the extension: .wav .ogg
//                                    .flac .mp3 .opus audio, .prefab.json
//                                    template, .material.json material,
//                                    .camera.json camera data, .png .jpg
//                                    sprite, anything else text
//   content/bundles.json (optional)  {"song01": ["common"]}: direct dependencies
//   scripts/<module>.lua             game scripts; "game.lua" is the main module
// Output (the server folder):
//   <bundle>.data, StreamingAssets (the manifest bundle), script.data and
//   script.data.sig (its Ed25519 signature over digest and resource version),
//   version.txt: configuration entries, each file's SHA-256 and ".sizekb".
#pragma once
#include <filesystem>
#include <map>
#include <string>

struct PublishOptions {
  std::filesystem::path contentDir;  // may be empty: no bundles but the manifest
  std::filesystem::path scriptsDir;  // may be empty: no script bundle
  std::filesystem::path outDir;
  std::string privateKey;                          // raw 32-byte Ed25519 seed; needed with scripts
  std::string updateUrl;                           // "a__update_url", ends with "/"
  std::string versionShow = "1.0.0";               // "a__version_show"
  long long versionNum = 1;                        // "a__version_num"
  std::map<std::string, std::string> extraConfig;  // more "a__" entries
};

// False, with the reason, when an input cannot be read or an output written.
bool PublishResources(const PublishOptions& options, std::string* error);

// Key files hold Base64 text of the raw key. The private key is created
// readable by its owner only from its first byte on, and an existing one is
// kept unless `replace` is set.
bool WriteSigningKeyPair(const std::filesystem::path& prefix, std::string* error, bool replace = false);
bool ReadKeyFile(const std::filesystem::path& file, std::string& rawKey, std::string* error);
