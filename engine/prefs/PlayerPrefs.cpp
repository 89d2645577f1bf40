#include "engine/prefs/PlayerPrefs.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include <set>
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/JsonFile.h"

namespace engine {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// File sections, one per value type, so that a hand-edited "1" cannot turn
// a float into an int.
constexpr const char* kInts = "ints";
constexpr const char* kFloats = "floats";
constexpr const char* kStrings = "strings";

// JSON has no spelling for these, so they are written as text in the float section.
constexpr const char* kNaN = "NaN";
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

constexpr int kMaxAsideFiles = 1000;

// Settings are a few hundred bytes; anything near these bounds is not ours.
constexpr size_t kMaxFileBytes = size_t{4} << 20;
constexpr int kMaxDepth = 8;

using Value = std::variant<int, float, std::string>;

struct State {
  std::mutex mutex;
  bool open = false;
  fs::path file;
  std::map<std::string, Value, std::less<>> values;
  bool dirty = false;
  // Keys set or deleted since the last write, and whether DeleteAll ran: a
  // write applies only these onto the file as it is on disk then, so another
  // instance's keys written meanwhile are kept.
  std::set<std::string, std::less<>> changed;
  bool cleared = false;
  // The file on disk could be neither read nor set aside: never overwrite it.
  bool blocked = false;
  // The last write failed; the failure was logged once.
  bool failing = false;
};

State& state() {
  static State s;
  return s;
}

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

Json FloatToJson(float value) {
  if (std::isnan(value)) return kNaN;
  if (std::isinf(value)) return value > 0 ? kInfinity : kMinusInfinity;
  return static_cast<double>(value);
}

std::optional<float> FloatFromJson(const Json& json) {
  if (json.is_number()) return static_cast<float>(json.get<double>());
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (text == kNaN) return std::numeric_limits<float>::quiet_NaN();
    if (text == kInfinity) return std::numeric_limits<float>::infinity();
    if (text == kMinusInfinity) return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

std::optional<int> IntFromJson(const Json& json) {
  if (json.is_number_integer()) {
    // number_unsigned counts as integer too; read both through int64 with a range check.
    if (json.is_number_unsigned() && json.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
      return std::nullopt;
    }
    const auto value = json.get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(value);
  }
  return std::nullopt;
}

using Values = std::map<std::string, Value, std::less<>>;

std::string Serialize(const Values& values) {
  Json ints = Json::object(), floats = Json::object(), strings = Json::object();
  for (const auto& [key, value] : values) {
    if (const int* i = std::get_if<int>(&value)) {
      ints[key] = *i;
    } else if (const float* f = std::get_if<float>(&value)) {
      floats[key] = FloatToJson(*f);
    } else {
      strings[key] = std::get<std::string>(value);
    }
  }
  Json root = Json::object();
  root[kInts] = std::move(ints);
  root[kFloats] = std::move(floats);
  root[kStrings] = std::move(strings);
  // Keys and texts are checked on the way in; `replace` only keeps a write
  // from ever throwing at the end of a frame.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Reads the entries of a parsed file into `values`; returns what could not be read.
std::vector<std::string> ReadEntries(const Json& root, std::map<std::string, Value, std::less<>>& values) {
  std::vector<std::string> defects;
  if (!root.is_object()) {
    defects.push_back("the file does not hold a JSON object");
    return defects;
  }
  for (const auto& [section, entries] : root.items()) {
    if (section != kInts && section != kFloats && section != kStrings) {
      defects.push_back(fmt::format("unknown section \"{}\"", section));
    }
  }
  // A fixed order, so that a key stored under two types resolves the same way every time.
  for (const std::string_view section : {kInts, kFloats, kStrings}) {
    const auto found = root.find(section);
    if (found == root.end()) continue;
    const Json& entries = *found;
    if (!entries.is_object()) {
      defects.push_back(fmt::format("section \"{}\" is not an object", section));
      continue;
    }
    for (const auto& [key, json] : entries.items()) {
      std::optional<Value> value;
      if (section == kInts) {
        if (auto i = IntFromJson(json)) value = *i;
      } else if (section == kFloats) {
        if (auto f = FloatFromJson(json)) value = *f;
      } else if (json.is_string()) {
        value = json.get<std::string>();
      }
      if (!value) {
        defects.push_back(fmt::format("\"{}\" in \"{}\" is not a valid value: {}", key, section, JsonExcerpt(json)));
      } else if (!values.emplace(key, std::move(*value)).second) {
        defects.push_back(fmt::format("\"{}\" is stored more than once", key));
      }
    }
  }
  return defects;
}

// Renames `file` to the first free "<name>.corrupt[.N]" beside it; the path
// used, or nullopt (and `error`) when it could not be moved.
std::optional<fs::path> SetAside(const fs::path& file, std::string& error) {
  for (int n = 0; n < kMaxAsideFiles; ++n) {
    fs::path aside = file;
    aside += n == 0 ? ".corrupt" : fmt::format(".corrupt.{}", n);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(file, aside, ec);
    if (ec) {
      error = ec.message();
      return std::nullopt;
    }
    return aside;
  }
  error = fmt::format("{} older copies are already kept", kMaxAsideFiles);
  return std::nullopt;
}

// Replaces the values in memory with those of `s.file`. Caller holds the lock.
void Load(State& s) {
  s.values.clear();
  s.dirty = false;
  s.changed.clear();
  s.cleared = false;
  s.blocked = false;
  s.failing = false;

  std::error_code ec;
  const auto status = fs::status(s.file, ec);
  if (!fs::exists(status)) return;  // first run

  std::string readError;
  std::optional<std::string> bytes;
  std::vector<std::string> defects;
  const bool regular = fs::is_regular_file(status);
  const uintmax_t size = regular ? fs::file_size(s.file, ec) : 0;
  if (!regular) {
    readError = "it is not a regular file";
  } else if (!ec && size > kMaxFileBytes) {
    // Set aside unread, like any other file that cannot be settings.
    defects.push_back(fmt::format("the file is too large ({} bytes)", size));
    bytes = std::string();
  } else {
    bytes = ReadFileBytes(s.file, &readError, kMaxFileBytes);
  }
  if (!bytes) {
    s.blocked = true;
    Log::Error(
        fmt::format("Cannot read the settings file {} ({}); defaults are used and settings are not saved "
                    "this session, so the file is left as it is",
                    s.file.string(), readError));
    return;
  }

  bool usable = false;
  if (!defects.empty()) {
    // too large: nothing of it is read
  } else if (bytes->find_first_not_of(" \t\r\n") == std::string::npos) {
    defects.push_back("the file is empty");
  } else {
    std::string why;
    const std::optional<Json> root = ParseJsonBounded(*bytes, JsonLimits{kMaxFileBytes, kMaxDepth}, &why);
    if (!root) {
      defects.push_back("the file is " + why);
    } else {
      defects = ReadEntries(*root, s.values);
      usable = root->is_object();
    }
  }
  if (defects.empty()) return;

  std::string reasons;
  for (const auto& defect : defects) reasons += (reasons.empty() ? "" : "; ") + defect;
  std::string asideError;
  const auto aside = SetAside(s.file, asideError);
  if (!aside) {
    s.values.clear();
    s.blocked = true;
    Log::Error(
        fmt::format("The settings file {} cannot be read ({}) and could not be kept aside ({}); defaults "
                    "are used and settings are not saved this session, so the file is left as it is",
                    s.file.string(), reasons, asideError));
    return;
  }
  if (usable && !s.values.empty()) {
    // Write the entries that survived, so that the next start reads a clean file.
    s.dirty = true;
    s.cleared = true;
    Log::Warning(
        fmt::format("The settings file {} has entries that cannot be read ({}); it was kept as {} and "
                    "the readable entries are used",
                    s.file.string(), reasons, aside->string()));
  } else {
    s.values.clear();
    Log::Error(
        fmt::format("The settings file {} cannot be read ({}); it was kept as {} and "
                    "defaults are used",
                    s.file.string(), reasons, aside->string()));
  }
}

// The entries of the file as it is now; nothing when it is missing, too large
// or damaged in any way.
std::optional<Values> ReadDisk(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  auto bytes = ReadFileBytes(file, nullptr, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  auto root = ParseJsonBounded(*bytes, JsonLimits{kMaxFileBytes, kMaxDepth});
  if (!root) return std::nullopt;
  Values values;
  if (!ReadEntries(*root, values).empty()) return std::nullopt;
  return values;
}

// Caller holds the lock.
bool Write(State& s) {
  if (!s.open) {
    Log::Error("Settings are not saved: no settings folder is open");
    return false;
  }
  if (s.blocked) {
    if (!s.failing) {
      s.failing = true;
      Log::Error(fmt::format("Settings are not saved: {} could not be read and is kept as it is", s.file.string()));
    }
    return false;
  }
  // What goes out: the file as another instance may have left it, with this
  // session's changes applied key by key. A file that cannot be read back
  // now holds nothing of anyone's to keep.
  Values merged;
  std::optional<Values> onDisk;
  if (!s.cleared) onDisk = ReadDisk(s.file);
  if (onDisk) {
    merged = std::move(*onDisk);
    for (const std::string& key : s.changed) {
      auto mine = s.values.find(key);
      if (mine == s.values.end())
        merged.erase(key);
      else
        merged.insert_or_assign(key, mine->second);
    }
  } else {
    merged = s.values;
  }
  std::string error;
  if (!WriteFileAtomic(s.file, Serialize(merged), &error)) {
    if (!s.failing) {
      s.failing = true;
      Log::Error(fmt::format("Cannot save the settings: {}", error));
    }
    return false;
  }
  if (s.failing) Log::Info(fmt::format("Settings saved again to {}", s.file.string()));
  s.values = std::move(merged);
  s.changed.clear();
  s.cleared = false;
  s.failing = false;
  s.dirty = false;
  return true;
}

bool CheckText(std::string_view what, std::string_view text) {
  if (IsUtf8(text)) return true;
  Log::Error(fmt::format("Setting not stored: its {} is not UTF-8 text", what));
  return false;
}

template <typename T>
void Set(std::string_view key, T value) {
  if (!CheckText("key", key)) return;
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto found = s.values.find(key);
  if (found == s.values.end()) {
    s.values.emplace(std::string(key), Value(std::move(value)));
  } else {
    const T* current = std::get_if<T>(&found->second);
    // Bitwise for floats: NaN must not count as a change on every call.
    if constexpr (std::is_same_v<T, float>) {
      if (current && std::memcmp(current, &value, sizeof(float)) == 0) return;
    } else {
      if (current && *current == value) return;
    }
    found->second = Value(std::move(value));
  }
  s.changed.emplace(key);
  s.dirty = true;
}

template <typename T>
T Get(std::string_view key, T defaultValue) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto found = s.values.find(key);
  if (found == s.values.end()) return defaultValue;
  const T* value = std::get_if<T>(&found->second);
  return value ? *value : defaultValue;
}

}  // namespace

void PlayerPrefs::Open(const fs::path& folder) {
  static std::once_flag hooked;
  std::call_once(hooked, [] { World::Get().AddSystem(FramePhase::FrameEnd, [] { PlayerPrefs::FlushIfDirty(); }); });
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.open && s.dirty) Write(s);
  s.open = true;
  s.file = folder / kFileName;
  Load(s);
}

void PlayerPrefs::Close() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.open && s.dirty) Write(s);
  s.open = false;
  s.file.clear();
  s.values.clear();
  s.changed.clear();
  s.dirty = s.cleared = s.blocked = s.failing = false;
}

fs::path PlayerPrefs::FilePath() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.file;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) { return Get(key, defaultValue); }
void PlayerPrefs::SetInt(std::string_view key, int value) { Set(key, value); }

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) { return Get(key, defaultValue); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Set(key, value); }

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  return Get(key, std::string(defaultValue));
}
void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  if (!CheckText("text", value)) return;
  Set(key, std::string(value));
}

bool PlayerPrefs::HasKey(std::string_view key) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.values.find(key) != s.values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  auto found = s.values.find(key);
  if (found == s.values.end()) return;
  s.values.erase(found);
  s.changed.emplace(key);
  s.dirty = true;
}

void PlayerPrefs::DeleteAll() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.values.empty()) return;
  s.values.clear();
  s.changed.clear();
  s.cleared = true;
  s.dirty = true;
}

bool PlayerPrefs::Save() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Unchanged settings are not written: a stale whole would undo what
  // another instance saved meanwhile.
  if (s.open && !s.dirty) return true;
  return Write(s);
}

void PlayerPrefs::FlushIfDirty() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.open && s.dirty) Write(s);
}

}  // namespace engine
