/*
 * Packs assets into a zip archive and reads them back, with limits on what an archive may hold.
 * Write stores the entries plus an index, bundle.json, that maps each asset name to a kind and an
 * entry; LoadFromFile checks every entry and the whole index before it hands out a bundle, so
 * later reads can rely on them. LoadAsset goes from name to kind to bytes to object and caches the
 * result, while the archive handle is shared under a mutex and closed by Unload or the destructor.
 * The manifest holds the dependency graph between bundles and refuses unknown names and cycles
 * when parsed.
 */
#include "engine/assets/AssetBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Prefab.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

namespace engine {

// The shift by 20 multiplies by 1,048,576, so these defaults are 64 MiB for one entry and 512 MiB
// for all entries together. LoadFromFile reads the limits while opening, so a change affects later
// opens and not bundles already open.
uint64_t BundleLimits::maxEntryBytes = uint64_t{64} << 20;
uint64_t BundleLimits::maxTotalBytes = uint64_t{512} << 20;
uint64_t BundleLimits::maxEntries = 10000;

// Repeats the initial values above; change both places together.
void BundleLimits::Reset() {
  maxEntryBytes = uint64_t{64} << 20;
  maxTotalBytes = uint64_t{512} << 20;
  maxEntries = 10000;
}

namespace {

// Write and LoadFromFile must agree on this name, or no bundle can be opened.
constexpr const char* kIndexEntry = "bundle.json";

// Used in both directions: the writer turns a kind into its name, the loader turns the name back.
// A kind without a row here would be written as "text" and come back as Text.
const std::pair<AssetKind, const char*> kKindNames[] = {
    {AssetKind::Audio, "audio"},     {AssetKind::Text, "text"},         {AssetKind::SongData, "songdata"},
    {AssetKind::Prefab, "prefab"},   {AssetKind::Material, "material"}, {AssetKind::Sprite, "sprite"},
    {AssetKind::Texture, "texture"}, {AssetKind::Manifest, "manifest"},
};

zip_t* Archive(void* p) { return static_cast<zip_t*>(p); }

// An entry name is a plain relative path inside the archive.
std::string EntryNameProblem(const std::string& name) {
  // Returns what is wrong with the name, or an empty string when it is acceptable. The second
  // character is tested for ':' to catch drive forms such as "C:x".
  if (name.empty()) return "an entry without a name";
  if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':'))
    return "an absolute entry name";
  if (name.find('\\') != std::string::npos) return "a backslash in an entry name";
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    // Compares whole path segments, so "a/../b" is refused while "a/..b" passes. For the last
    // segment find gives npos, min turns that into the name's size, and the start then moves past
    // the end and stops the loop.
    if (name.compare(start, end - start, "..") == 0) return "an entry name that climbs out with \"..\"";
    start = end + 1;
  }
  return {};
}

// Returns the entry's bytes only if it holds exactly `size` of them. The buffer is allocated in
// full before reading, so the size must already have passed the limits; LoadFromFile checks every
// entry's size before the first call.
std::optional<std::string> ReadEntry(zip_t* za, zip_uint64_t index, uint64_t size, std::string* error) {
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (!f) {
    if (error) *error = zip_strerror(za);
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  uint64_t done = 0;
  while (done < size) {
    // A single zip_fread may deliver less than was asked for, hence the loop; zero (end of data)
    // or a negative result (error) ends it early and leaves done below size.
    const zip_int64_t n = zip_fread(f, bytes.data() + done, size - done);
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  // One byte more than declared means the header lied about the size.
  char extra = 0;
  // A negative result also counts as non-zero below, so a read error at this point fails the entry
  // too. An entry of size 0 skips the loop and is still tested here.
  const zip_int64_t more = done == size ? zip_fread(f, &extra, 1) : 0;
  // Copied into a string before zip_fclose, because the text belongs to the file handle.
  const std::string fileError = zip_file_strerror(f);
  zip_fclose(f);
  if (done != size || more != 0) {
    if (error) *error = done != size ? "entry is shorter than declared: " + fileError : "entry is longer than declared";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

const char* AssetKindName(AssetKind kind) {
  for (const auto& [k, n] : kKindNames)
    if (k == kind) return n;
  return "text";
}

std::optional<AssetKind> AssetKindFromName(const std::string& name) {
  for (const auto& [k, n] : kKindNames)
    if (name == n) return k;
  return std::nullopt;
}

// ---- manifest ----

std::optional<AssetBundleManifest> AssetBundleManifest::FromJson(const std::string& text, std::string* error) {
  // With exceptions turned off, malformed text yields a discarded value, which is not an object
  // and so fails the next test.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_object()) {
    if (error) *error = "the manifest is not {\"bundles\": {...}}";
    return std::nullopt;
  }
  AssetBundleManifest m;
  for (const auto& [bundle, deps] : doc["bundles"].items()) {
    // Creates the bundle's row even when its value is not an array, so it counts as listed, with
    // no dependencies, and others may depend on it. List items that are not strings are skipped.
    auto& list = m.dependencies_[bundle];
    if (!deps.is_array()) continue;
    for (const auto& d : deps)
      if (d.is_string()) list.push_back(d.get<std::string>());
  }
  if (std::string why = GraphProblem(m.dependencies_); !why.empty()) {
    if (error) *error = why;
    return std::nullopt;
  }
  return m;
}

// Returns an empty string when the graph is usable, otherwise the reason. The first pass makes
// sure each dependency is itself a key, which the search relies on for its lookups.
std::string AssetBundleManifest::GraphProblem(const std::map<std::string, std::vector<std::string>>& dependencies) {
  // Iterative depth-first search (a manifest from a server may be deep
  // enough to overflow the stack of a recursive one).
  enum Mark : unsigned char { Unseen, OnPath, Done };
  // operator[] creates missing marks as zero, which is Unseen.
  std::map<std::string, Mark> mark;
  for (const auto& [bundle, deps] : dependencies)
    for (const std::string& d : deps)
      if (!dependencies.count(d)) return fmt::format("{} depends on {}, which the manifest does not list", bundle, d);
  struct Frame {
    // Points at a key of the map, which stays put because the map is not changed during the
    // search.
    const std::string* name;
    size_t next;
  };
  for (const auto& [start, unused] : dependencies) {
    if (mark[start] != Unseen) continue;
    std::vector<Frame> path{{&start, 0}};
    mark[start] = OnPath;
    while (!path.empty()) {
      Frame& top = path.back();
      const auto& deps = dependencies.at(*top.name);
      // All dependencies of this bundle have been followed without meeting a cycle, so no later
      // path needs to enter it again.
      if (top.next == deps.size()) {
        mark[*top.name] = Done;
        path.pop_back();
        continue;
      }
      const std::string& dep = deps[top.next++];
      const auto it = dependencies.find(dep);
      Mark& m = mark[dep];
      if (m == OnPath) {
        // A dependency still on the path closes a cycle. Bundles that merely lead to it are left
        // out: with x -> a -> b -> a the path is x, a, b, and the text becomes "a -> b -> a".
        std::string cycle;
        bool in = false;
        for (const Frame& f : path) {
          in = in || *f.name == dep;
          if (in) cycle += *f.name + " -> ";
        }
        return "the dependencies form a cycle: " + cycle + dep;
      }
      if (m == Unseen) {
        // The loader follows dependencies by recursion: a chain must stay short.
        if (path.size() >= kMaxDependencyDepth)
          return fmt::format("the dependencies of {} nest deeper than {}", start, kMaxDependencyDepth);
        m = OnPath;
        // The push may move the frames, so `top` must not be used after it; the loop fetches it
        // anew.
        path.push_back({&it->first, 0});
      }
    }
  }
  return {};
}

// A bundle the manifest does not list gives an empty list, the same as one without dependencies.
std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundleFile) const {
  const auto it = dependencies_.find(bundleFile);
  return it == dependencies_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  for (const auto& [name, deps] : dependencies_) out.push_back(name);
  return out;
}

// Same shape as FromJson reads, so the text can be parsed back.
std::string AssetBundleManifest::ToString() const { return nlohmann::json{{"bundles", dependencies_}}.dump(); }

// ---- bundle ----

AssetBundle::~AssetBundle() {
  // Discard closes the handle without writing anything back. Unload clears archive_, so the handle
  // is not closed twice.
  if (archive_) zip_discard(Archive(archive_));
}

// Returns null with the reason in `error` at the first problem; one bad entry or index line
// refuses the whole bundle. No asset content is read here apart from the index.
std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<AssetBundle> {
    if (error) *error = why;
    return nullptr;
  };
  std::error_code ec;
  // Must be asked separately, because is_regular_file follows links and would accept a link to a
  // regular file.
  if (std::filesystem::is_symlink(path, ec)) return fail("the bundle file is a link");
  if (!std::filesystem::is_regular_file(path, ec)) return fail("no bundle file");
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    // zip_open failed, so there is no archive to ask for a message; the code is turned into text
    // through a temporary error object, and the text is copied before that object is released.
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string why = std::string("not a bundle: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(why);
  }
  auto bundle = std::shared_ptr<AssetBundle>(new AssetBundle());
  // From here the bundle owns the handle, so every failing return below closes it through the
  // destructor.
  bundle->archive_ = za;
  bundle->name_ = path.filename().string();

  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<uint64_t>(count) > BundleLimits::maxEntries)
    return fail(fmt::format("too many entries ({})", count));
  uint64_t total = 0;
  std::map<std::string, uint64_t> sizes;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
      return fail("an entry cannot be read");
    const std::string name = st.name;
    if (const std::string problem = EntryNameProblem(name); !problem.empty())
      return fail(fmt::format("{}: \"{}\"", problem, name));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix the upper 16 bits of the attributes hold the file mode, whose type
    // bits tell a link from a file.
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
      return fail(fmt::format("a link entry: \"{}\"", name));
    if (st.size > BundleLimits::maxEntryBytes)
      return fail(fmt::format("entry \"{}\" expands to {} bytes, more than the limit of {}", name, st.size,
                              BundleLimits::maxEntryBytes));
    // Checked after each addition. With the default limits, eight entries of 64 MiB make exactly
    // 512 MiB and pass; one byte more is refused.
    total += st.size;
    if (total > BundleLimits::maxTotalBytes)
      return fail(fmt::format("the entries expand to more than the limit of {} bytes", BundleLimits::maxTotalBytes));
    sizes[name] = st.size;
  }
  const zip_int64_t indexAt = zip_name_locate(za, kIndexEntry, 0);
  if (indexAt < 0) return fail("no bundle.json");
  std::string why;
  const auto indexText = ReadEntry(za, static_cast<zip_uint64_t>(indexAt), sizes[kIndexEntry], &why);
  if (!indexText) return fail("bundle.json: " + why);
  const nlohmann::json index = nlohmann::json::parse(*indexText, nullptr, false);
  if (!index.is_object() || !index.contains("assets") || !index["assets"].is_object())
    return fail("bundle.json is not {\"assets\": {...}}");
  for (const auto& [asset, info] : index["assets"].items()) {
    if (!info.is_object() || !info.contains("kind") || !info["kind"].is_string() || !info.contains("entry") ||
        !info["entry"].is_string())
      return fail(fmt::format("asset \"{}\" lacks a kind or an entry", asset));
    const auto kind = AssetKindFromName(info["kind"].get<std::string>());
    if (!kind) return fail(fmt::format("asset \"{}\" has an unknown kind", asset));
    const std::string entry = info["entry"].get<std::string>();
    // LoadBytes finds the entry by this name later, so an index line pointing nowhere is caught at
    // opening and not at first use.
    if (!sizes.count(entry)) return fail(fmt::format("asset \"{}\" names a missing entry \"{}\"", asset, entry));
    bundle->assets_[asset] = Entry{*kind, entry};
  }
  return bundle;
}

// Never blocks. The public fields change only here, so the caller has to keep polling until it
// returns true. A failed load also ends with isDone set and progress 1; assetBundle is then null
// and error says why.
bool AssetBundle::CreateRequest::Poll() {
  // Must come first, since get() below takes the result out of the future and can be called only
  // once.
  if (isDone) return true;
  if (!future_.valid() || future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  auto [bundle, why] = future_.get();
  assetBundle = std::move(bundle);
  error = std::move(why);
  progress = 1.0f;
  isDone = true;
  return true;
}

std::shared_ptr<AssetBundle::CreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path) {
  auto request = std::make_shared<CreateRequest>();
  // The path is captured by copy because the task may outlive the caller's argument. A future from
  // std::async waits for its task when destroyed, so dropping the last handle to an unfinished
  // request blocks until the load is done.
  request->future_ = std::async(std::launch::async, [path] {
    std::string why;
    auto bundle = LoadFromFile(path, &why);
    return std::pair{bundle, why};
  });
  return request;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const auto& [name, e] : assets_) out.push_back(name);
  return out;
}

bool AssetBundle::Contains(const std::string& asset) const { return assets_.count(asset) > 0; }

std::optional<AssetKind> AssetBundle::KindOf(const std::string& asset) const {
  const auto it = assets_.find(asset);
  return it == assets_.end() ? std::nullopt : std::optional<AssetKind>(it->second.kind);
}

// An unknown asset or an unloaded bundle gives nothing without a log line; only a failed read is
// logged.
std::optional<std::string> AssetBundle::LoadBytes(const std::string& asset) const {
  // Reads share one archive handle, and Unload may close it; the lock keeps the handle open and in
  // single use for the whole read.
  std::lock_guard lock(mutex_);
  const auto it = assets_.find(asset);
  if (!archive_ || it == assets_.end()) return std::nullopt;
  zip_t* za = Archive(archive_);
  const zip_int64_t at = zip_name_locate(za, it->second.entry.c_str(), 0);
  zip_stat_t st;
  if (at < 0 || zip_stat_index(za, static_cast<zip_uint64_t>(at), 0, &st) != 0) return std::nullopt;
  std::string why;
  auto bytes = ReadEntry(za, static_cast<zip_uint64_t>(at), st.size, &why);
  if (!bytes) Log::Error(fmt::format("AssetBundle {}: asset \"{}\" cannot be read: {}", name_, asset, why));
  return bytes;
}

std::shared_ptr<AudioClip> AssetBundle::LoadAudioClip(const std::string& asset) {
  const auto bytes = LoadBytes(asset);
  if (!bytes) return nullptr;
  // The decoder reads files: the bytes go to a private temporary folder
  // under the asset's own name, so the clip is named after the asset.
  char dirTemplate[] = "/tmp/kuvo-bundle-XXXXXX";
  if (!::mkdtemp(dirTemplate)) return nullptr;
  const std::filesystem::path dir = dirTemplate;
  // The extension comes from the entry, as asset names are stored without it: asset "music/intro"
  // with entry "assets/music/intro.ogg" becomes the file "intro.ogg".
  const std::string extension = std::filesystem::path(assets_.at(asset).entry).extension().string();
  const std::filesystem::path file = dir / (std::filesystem::path(asset).filename().string() + extension);
  std::shared_ptr<AudioClip> clip;
  {
    // The inner block closes the stream, so all bytes are in the file before the decoder opens it.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  }
  clip = AudioClip::Load(file);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return clip;
}

std::shared_ptr<TextAsset> AssetBundle::LoadTextAsset(const std::string& asset) {
  const auto bytes = LoadBytes(asset);
  if (!bytes) return nullptr;
  return std::make_shared<TextAsset>(TextAsset{asset, *bytes});
}

// Gives the same object for repeated calls until Unload(true) empties the cache. Failures are not
// cached, so a later call tries again.
std::optional<BundleObject> AssetBundle::LoadAsset(const std::string& asset) {
  // Looked up before the archive is tested, so an asset loaded earlier is still served after
  // Unload(false), while one not yet loaded gives nothing.
  if (const auto it = loaded_.find(asset); it != loaded_.end()) return it->second;
  const auto kind = KindOf(asset);
  if (!kind || !archive_) return std::nullopt;
  std::optional<BundleObject> object;
  switch (*kind) {
    case AssetKind::Audio:
      if (auto clip = LoadAudioClip(asset)) object = clip;
      break;
    case AssetKind::Text:
    case AssetKind::SongData:
      if (auto text = LoadTextAsset(asset)) object = text;
      break;
    case AssetKind::Prefab:
    case AssetKind::Material:
    case AssetKind::Manifest: {
      const auto bytes = LoadBytes(asset);
      // Leaves the switch past the "not a valid" message below, which is meant for bytes that were
      // read but could not be used.
      if (!bytes) break;
      std::string why;
      if (*kind == AssetKind::Manifest) {
        if (auto m = AssetBundleManifest::FromJson(*bytes, &why)) object = std::make_shared<AssetBundleManifest>(*m);
      } else {
        nlohmann::json doc = nlohmann::json::parse(*bytes, nullptr, false);
        if (!doc.is_object()) {
          why = "not a JSON object";
        } else if (*kind == AssetKind::Prefab) {
          if (auto p = Prefab::FromJson(name_ + ":" + asset, std::move(doc))) object = p;
        } else {
          object = std::make_shared<MaterialAsset>(
              MaterialAsset{asset, std::make_shared<const nlohmann::json>(std::move(doc))});
        }
      }
      if (!object)
        Log::Error(
            fmt::format("AssetBundle {}: asset \"{}\" is not a valid {}: {}", name_, asset, AssetKindName(*kind), why));
      break;
    }
    case AssetKind::Sprite:
    case AssetKind::Texture:
      if (const auto bytes = LoadBytes(asset)) object = std::make_shared<ImageAsset>(ImageAsset{asset, *bytes});
      break;
  }
  if (object) loaded_[asset] = *object;
  return object;
}

// Closes the archive either way; the names and kinds stay known. Passing true only drops the
// cache's references, so objects still held through shared pointers elsewhere live on. Calling it
// again is harmless.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  std::lock_guard lock(mutex_);
  if (archive_) zip_discard(Archive(archive_));
  archive_ = nullptr;
  if (unloadAllLoadedObjects) loaded_.clear();
}

std::string AssetBundle::ToString() const { return fmt::format("{} (AssetBundle)", name_); }

// ---- writer ----

void AssetBundleWriter::Add(const std::string& asset, AssetKind kind, std::string bytes, const std::string& extension) {
  const std::string entry = "assets/" + asset + extension;
  index_[asset] = {AssetKindName(kind), entry};
  items_.push_back({entry, std::move(bytes)});
}

// Stores an entry without an index line, so LoadAsset cannot reach it by name. The name is not
// checked here; LoadFromFile applies its rules when the bundle is opened.
void AssetBundleWriter::AddRawEntry(const std::string& entryName, std::string bytes) {
  items_.push_back({entryName, std::move(bytes)});
}

// The target path is stored as the entry's content, and Write marks the entry as a link.
// LoadFromFile refuses a bundle holding one.
void AssetBundleWriter::AddLinkEntry(const std::string& entryName, const std::string& target) {
  items_.push_back({entryName, target, true});
}

// Writes the form FromJson reads, without checking the graph; unknown names and cycles show up
// only when it is parsed.
std::string AssetBundleWriter::ManifestJson(const std::map<std::string, std::vector<std::string>>& dependencies) {
  return nlohmann::json{{"bundles", dependencies}}.dump(1);
}

bool AssetBundleWriter::Write(const std::filesystem::path& path, std::string* error) const {
  // Written beside the target and renamed over it, so a reader never sees half a bundle.
  const std::filesystem::path temp = path.string() + ".tmp";
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Clears a leftover from an interrupted write. Errors here and from creating the folder are
  // ignored, as zip_open reports a location that cannot be written.
  std::filesystem::remove(temp, ec);
  int code = 0;
  zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    if (error) *error = "cannot create " + temp.string();
    return false;
  }
  nlohmann::json indexDoc{{"assets", nlohmann::json::object()}};
  for (const auto& [asset, line] : index_) indexDoc["assets"][asset] = {{"kind", line.first}, {"entry", line.second}};
  const std::string index = indexDoc.dump(1);
  auto add = [&](const std::string& name, const std::string& bytes, bool link) {
    // The final 0 means libzip neither copies nor frees the bytes. It reads them only in
    // zip_close, so `index` and items_ must stay unchanged until then.
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    const zip_int64_t at = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (at < 0) {
      // A successful add hands the source to the archive; after a failed one it is still ours to
      // free.
      if (src) zip_source_free(src);
      return false;
    }
    if (link)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(at), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    return true;
  };
  // The index goes in first and a later entry of the same name replaces it, so a raw entry named
  // "bundle.json" takes the place of the generated index.
  bool ok = add(kIndexEntry, index, false);
  for (const auto& item : items_) ok = ok && add(item.entry, item.bytes, item.link);
  // The data is actually written in zip_close. When that fails the archive stays open, so the
  // message is read from it first and it is then discarded.
  if (!ok || zip_close(za) != 0) {
    if (error) *error = std::string("cannot write the bundle: ") + zip_strerror(za);
    zip_discard(za);
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  return true;
}

}  // namespace engine
