// The built-in media as the build generated it: every song, preview, effect
// and menu loop is where the game loads it from and has the promised shape;
// the prepared analysis files read back through the game's reader and their
// beats sit on audible hits of the songs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Composer.h"
#include "analysis/SongDataManager.h"
#include "data/DataService.h"
#include "engine/audio/AudioClip.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGenerated = KUVO_GENERATED_DIR;

struct SongEntry {
  int id = 0;
  std::string name, preview, ext, style;
  double bpm = 0, lengthSeconds = 0;
  bool hasProcessFile = false;
};

std::vector<SongEntry> Catalogue() {
  std::ifstream in(fs::path(KUVO_CONTENT_DIR) / "songs.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto doc = nlohmann::json::parse(text.str());
  std::vector<SongEntry> songs;
  for (const auto& s : doc.at("songs")) {
    SongEntry e;
    e.id = s.at("id").get<int>();
    e.name = s.at("name").get<std::string>();
    e.preview = s.at("preview").get<std::string>();
    e.style = s.at("style").get<std::string>();
    e.ext = s.value("ext", std::string("ogg"));
    e.bpm = s.at("bpm").get<double>();
    e.lengthSeconds = s.at("lengthSeconds").get<double>();
    e.hasProcessFile = s.value("hasProcessFile", false);
    songs.push_back(e);
  }
  return songs;
}

double Peak(const engine::AudioClip& clip) {
  double peak = 0;
  for (float v : clip.data()) peak = std::max(peak, static_cast<double>(std::fabs(v)));
  return peak;
}

// RMS level of the loud part of a clip (0.4 s blocks, quiet blocks ignored),
// the level a listener compares between songs.
double LoudnessDb(const engine::AudioClip& clip) {
  const auto data = clip.data();
  const int ch = clip.channels();
  const size_t block = static_cast<size_t>(0.4 * clip.frequency());
  std::vector<double> powers;
  for (size_t b = 0; (b + block) * ch <= data.size(); b += block) {
    double sum = 0;
    for (size_t i = b * ch; i < (b + block) * ch; ++i) sum += static_cast<double>(data[i]) * data[i];
    powers.push_back(sum / static_cast<double>(block * ch));
  }
  double mean = 0;
  for (double p : powers) mean += p;
  mean /= static_cast<double>(powers.size());
  double sum = 0;
  int n = 0;
  for (double p : powers)
    if (p > mean * 0.1) {
      sum += p;
      ++n;
    }
  return 10.0 * std::log10(sum / n);
}

// RMS of the mono signal's second difference over [from, to), a steep
// high-pass: rises sharply at the attack of a hat, a snare or a plucked note,
// whatever sustains underneath.
double ChangeLevel(const engine::AudioClip& clip, int64_t from, int64_t to) {
  const auto data = clip.data();
  const int ch = clip.channels();
  auto mono = [&](int64_t i) {
    double v = 0;
    for (int c = 0; c < ch; ++c) v += data[static_cast<size_t>(i * ch + c)];
    return v / ch;
  };
  from = std::max<int64_t>(from, 2);
  to = std::min<int64_t>(to, clip.samples());
  double sum = 0;
  for (int64_t i = from; i < to; ++i) {
    const double d = mono(i) - 2.0 * mono(i - 1) + mono(i - 2);
    sum += d * d;
  }
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// RMS of the mono signal below about 150 Hz over [from, to): rises at a kick
// or a bass note, which barely change the signal from frame to frame.
double LowLevel(const engine::AudioClip& clip, int64_t from, int64_t to) {
  const auto data = clip.data();
  const int ch = clip.channels();
  const double a = std::exp(-2.0 * 3.14159265358979 * 150.0 / clip.frequency());
  double z = 0, sum = 0;
  to = std::min<int64_t>(to, clip.samples());
  for (int64_t i = std::max<int64_t>(from - clip.frequency() / 20, 0); i < to; ++i) {
    double v = 0;
    for (int c = 0; c < ch; ++c) v += data[static_cast<size_t>(i * ch + c)];
    z = v / ch * (1.0 - a) + z * a;
    if (i >= from) sum += z * z;
  }
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Mean absolute mono level over [from, to) frames.
double Level(const engine::AudioClip& clip, int64_t from, int64_t to) {
  const auto data = clip.data();
  const int ch = clip.channels();
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, clip.samples());
  double sum = 0;
  for (int64_t i = from; i < to; ++i)
    for (int c = 0; c < ch; ++c) sum += std::fabs(data[static_cast<size_t>(i * ch + c)]);
  return to > from ? sum / static_cast<double>((to - from) * ch) : 0.0;
}

// Whether a hit starts at `frame`: the 20 ms after it are far busier (a hat,
// a snare, a pluck) or far heavier (a kick) than the 20 ms before it; 37 ms
// later, between hits, almost no beat would pass.
bool HitStartsAt(const engine::AudioClip& clip, int64_t frame) {
  const int64_t w = static_cast<int64_t>(0.02 * clip.frequency());
  const bool busier = ChangeLevel(clip, frame, frame + w) > 1.5 * ChangeLevel(clip, frame - w, frame);
  const bool heavier = LowLevel(clip, frame, frame + w) > 1.5 * LowLevel(clip, frame - w, frame);
  return busier || heavier;
}

class GeneratedMedia : public ::testing::Test {
protected:
  static void SetUpTestSuite() { songs_ = Catalogue(); }
  // Decoded on demand and dropped by the caller: all ten songs together would
  // hold some 400 MB.
  static std::shared_ptr<engine::AudioClip> LoadSong(const SongEntry& s) {
    return engine::AudioClip::Load(kGenerated / "Resources" / "Music" / (s.name + "." + s.ext));
  }
  static const SongEntry* Find(int id) {
    for (const SongEntry& s : songs_)
      if (s.id == id) return &s;
    return nullptr;
  }
  static std::vector<SongEntry> songs_;
};
std::vector<SongEntry> GeneratedMedia::songs_;

TEST_F(GeneratedMedia, EverySongIsStereo44kHzOfItsCatalogueLengthWithoutClipping) {
  ASSERT_EQ(songs_.size(), 10u);
  for (const SongEntry& s : songs_) {
    SCOPED_TRACE(s.name);
    const auto clip = LoadSong(s);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_NEAR(clip->length(), s.lengthSeconds, 1.0 / 44100);
    EXPECT_GE(clip->length(), 60.0f);
    EXPECT_LE(clip->length(), 150.0f);
    EXPECT_LT(Peak(*clip), 1.0);
  }
}

TEST_F(GeneratedMedia, SongsAreEquallyLoudAndEachHasItsOwnStyleAndTempo) {
  std::vector<double> levels;
  std::vector<std::string> styles;
  std::vector<double> tempos;
  for (const SongEntry& s : songs_) {
    const auto clip = LoadSong(s);
    ASSERT_TRUE(clip) << s.name;
    levels.push_back(LoudnessDb(*clip));
    styles.push_back(s.style);
    tempos.push_back(s.bpm);
    EXPECT_GE(s.bpm, 90.0) << s.name;
    EXPECT_LE(s.bpm, 175.0) << s.name;
  }
  const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
  EXPECT_LT(*hi - *lo, 1.5) << "loudest and quietest song differ too much";
  std::sort(styles.begin(), styles.end());
  EXPECT_EQ(std::adjacent_find(styles.begin(), styles.end()), styles.end());
  std::sort(tempos.begin(), tempos.end());
  EXPECT_EQ(std::adjacent_find(tempos.begin(), tempos.end()), tempos.end());
}

TEST_F(GeneratedMedia, EverySongHasAPreviewClipOfTenToFifteenSeconds) {
  for (const SongEntry& s : songs_) {
    SCOPED_TRACE(s.preview);
    const auto clip = engine::AudioClip::Load(kGenerated / "Resources" / "TestSong" / (s.preview + "." + s.ext));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency(), 44100);
    EXPECT_GE(clip->length(), 10.0f);
    EXPECT_LE(clip->length(), 15.0f);
    EXPECT_LT(Peak(*clip), 1.0);
    EXPECT_GT(Level(*clip, 0, clip->samples()), 0.01) << "a preview must not be silent";
  }
}

TEST(GeneratedEffects, EverySoundEffectMemberHasAShortClip) {
  for (const char* member : {"Jump", "RollerCoaster", "Cross", "Roll", "Obstacle", "BackButton", "CommonButton",
                             "Result", "Whoosh", "Menu", "Click"}) {
    SCOPED_TRACE(member);
    const auto clip = engine::AudioClip::Load(kGenerated / "Resources" / "SongEff" / (std::string(member) + ".wav"));
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->length(), 0.02f);
    EXPECT_LT(clip->length(), 3.0f);
    const double peak = Peak(*clip);
    EXPECT_GT(peak, 0.3);
    EXPECT_LT(peak, 1.0);
  }
}

TEST(GeneratedMenuMusic, MenuLoopsJoinTheirEndToTheirStartWithoutAJump) {
  int found = 0;
  for (const auto& entry : fs::directory_iterator(kGenerated / "Resources" / "MenuMusic")) {
    SCOPED_TRACE(entry.path().string());
    const auto clip = engine::AudioClip::Load(entry.path());
    ASSERT_TRUE(clip);
    ++found;
    EXPECT_GE(clip->length(), 10.0f);
    const auto data = clip->data();
    const int ch = clip->channels();
    // The step from the last frame back to the first is no bigger than the
    // steps the music makes anyway.
    double largestStep = 0;
    for (size_t i = ch; i < data.size(); ++i)
      largestStep = std::max(largestStep, static_cast<double>(std::fabs(data[i] - data[i - ch])));
    for (int c = 0; c < ch; ++c)
      EXPECT_LE(std::fabs(data[static_cast<size_t>(c)] - data[data.size() - ch + c]), largestStep);
    EXPECT_GT(Level(*clip, 0, 4410), 0.005) << "a loop starts in the middle of the music, not in silence";
  }
  EXPECT_GE(found, 2);
  EXPECT_LE(found, 3);
}

TEST_F(GeneratedMedia, PreparedAnalysisFilesHoldOnlyPeaksOnTheSampleGridInSongOrder) {
  int prepared = 0;
  for (const SongEntry& s : songs_) {
    const fs::path path = kGenerated / "package" / "process" / (s.name + ".json");
    if (!s.hasProcessFile) continue;
    SCOPED_TRACE(path.string());
    ++prepared;
    std::string error;
    const auto list = SongDataManager::ReadSongDataFile(path.string(), &error);
    ASSERT_TRUE(list) << error;
    ASSERT_FALSE(list->empty());
    float previous = -1.0f;
    for (const SpectralFluxInfo& p : *list) {
      EXPECT_TRUE(p.isPeak);
      EXPECT_EQ(p.spectralFlux, 0.0f);
      EXPECT_EQ(p.threshold, 0.0f);
      EXPECT_EQ(p.prunedSpectralFlux, 0.0f);
      EXPECT_GT(p.time, previous) << "ascending and nothing twice";
      EXPECT_LT(p.time, s.lengthSeconds);
      const double frame = std::round(static_cast<double>(p.time) * 44100.0);
      EXPECT_EQ(p.time, static_cast<float>(frame / 44100.0)) << "on a sample frame";
      previous = p.time;
    }
    // The same text as the game's writer produces: the file is its format.
    std::string text;
    ASSERT_TRUE(SongDataManager::FormatSongData(*list, text));
    std::ifstream in(path, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str(), text);
  }
  EXPECT_EQ(prepared, 6);
}

TEST_F(GeneratedMedia, PreparedBeatsFallOnAudibleHits) {
  for (const SongEntry& s : songs_) {
    if (!s.hasProcessFile) continue;
    SCOPED_TRACE(s.name);
    const auto list =
        SongDataManager::ReadSongDataFile((kGenerated / "package" / "process" / (s.name + ".json")).string());
    ASSERT_TRUE(list);
    const auto clip = LoadSong(s);
    ASSERT_TRUE(clip);
    int attacks = 0;
    for (const SpectralFluxInfo& p : *list)
      if (HitStartsAt(*clip, std::llround(p.time * 44100.0))) ++attacks;
    EXPECT_GT(attacks, static_cast<int>(list->size() * 0.8))
        << attacks << " of " << list->size() << " beats start a hit";
    // Beats follow the eighth-note grid where the music plays, never every
    // sixteenth, so there are fewer than two per quarter note.
    const double perMinute = list->size() * 60.0 / s.lengthSeconds;
    EXPECT_GT(perMinute, s.bpm * 0.8);
    EXPECT_LT(perMinute, s.bpm * 2.0);
  }
}

TEST_F(GeneratedMedia, EveryTutorialBeatOfThePackagedCatalogueFallsOnAHitOfSongTen) {
  const SongEntry* song = Find(10);
  ASSERT_NE(song, nullptr);
  const auto clip = LoadSong(*song);
  ASSERT_TRUE(clip);
  DataFolders folders{fs::path(::testing::TempDir()) / "songgen_guide", kGenerated / "package"};
  fs::remove_all(folders.persistentDataPath);
  fs::create_directories(folders.persistentDataPath);
  DataService base("Base", folders, DataService::Access::ReadOnly);
  const auto beats = base.ReadFullTable<GuideSpectralFluxInfo>();
  ASSERT_FALSE(beats.empty());
  for (const GuideSpectralFluxInfo& b : beats) {
    EXPECT_LT(b.time, clip->length());
    EXPECT_TRUE(HitStartsAt(*clip, std::llround(b.time * 44100.0))) << "beat at " << b.time << " s";
  }
  fs::remove_all(folders.persistentDataPath);
}

TEST(SongComposer, TheSameSongIsComposedIdenticallyEveryTime) {
  songgen::SongRecipe recipe{1, "NeonRunner", "synthpop", 128, 96, 42};
  const songgen::Score a = songgen::ComposeSong(recipe);
  const songgen::Score b = songgen::ComposeSong(recipe);
  ASSERT_EQ(a.notes.size(), b.notes.size());
  for (size_t i = 0; i < a.notes.size(); ++i) {
    EXPECT_EQ(a.notes[i].start, b.notes[i].start);
    EXPECT_EQ(a.notes[i].pitch, b.notes[i].pitch);
    EXPECT_EQ(a.notes[i].velocity, b.notes[i].velocity);
  }
  EXPECT_EQ(a.accents, b.accents);
  recipe.seed = 43;
  const songgen::Score c = songgen::ComposeSong(recipe);
  bool differs = c.notes.size() != a.notes.size();
  for (size_t i = 0; !differs && i < a.notes.size(); ++i) differs = a.notes[i].pitch != c.notes[i].pitch;
  EXPECT_TRUE(differs) << "another seed gives another melody";
}

TEST(SongComposer, UnknownStylesAndImpossibleTemposAreRefused) {
  EXPECT_THROW(songgen::ComposeSong({1, "X", "polka", 120, 90, 1}), std::invalid_argument);
  EXPECT_THROW(songgen::ComposeSong({1, "X", "pop", 0, 90, 1}), std::invalid_argument);
  EXPECT_THROW(songgen::ComposeSong({1, "X", "pop", 120, 5, 1}), std::invalid_argument);
}

}  // namespace
