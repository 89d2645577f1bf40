/*
 * Drives the song import page from a scripted finder to stored rows, and checks what the player
 * sees and what the library keeps. A test sets the finder's answers, and Import() shows the page
 * and steps frames until it has finished or closed itself. The tests then compare the database,
 * the library in Global, the labels and the files on disk. The finder's answers are static and
 * outlive a test, so SetUp clears them before it builds the page. A second fixture covers the file
 * browser, which has to close or stay open depending on whether the chosen file decodes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ComponentRegistration.h"
#include "FlowFixture.h"
#include "WavBytes.h"
#include "data/DataService.h"
#include "data/SongResult.h"
#include "engine/assets/Prefab.h"
#include "engine/core/World.h"
#include "engine/l10n/Localization.h"
#include "engine/platform/FindMusicPlugin.h"
#include "engine/platform/MusicFinder.h"
#include "engine/platform/MusicPermission.h"
#include "engine/platform/PluginBridge.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UI.h"
#include "frontend/ShowSongName.h"
#include "frontend/UploadPanel.h"
#include "state/Global.h"

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

// The finder as a phone would answer: the permission as set, then the paths
// as set (from a worker thread, like the desktop finder).
struct ScriptedFinder : engine::PluginClass {
  // Static because the plugin object is made by the factory registered in SetUp, out of the tests'
  // reach. A test changes these between imports, not during one, since the paths are read on a
  // worker.
  static inline bool grant = true;
  static inline std::vector<std::string> paths;
  static inline std::vector<std::string> skipped;  // "reason<TAB>path"
  engine::PluginValue Call(std::string_view method, const std::vector<engine::PluginValue>& args) override {
    if (method == "requstePermission") {
      const std::string name = engine::PluginText(args.at(0));
      // The answer comes as a later message to the object named in the first argument, not as the
      // return value. The name is copied into the lambda because the call has returned by the time
      // it runs; grant is read at that later moment.
      engine::PluginBridge::PostToMainThread(
          [name] { engine::PluginBridge::SendMessage(name, "OnRequestUserPermissionCallback", grant ? "1" : "0"); });
    } else if (method == "DoFindMusic") {
      return paths;
    } else if (method == "DoFindSkipped") {
      return skipped;
    }
    // Reached by the permission request as well, whose real answer travels by message, and by a
    // method name this finder does not know.
    return {};
  }
  // Sends just the walk to a worker, so Import() has to wait by the clock and cannot count on a
  // fixed number of frames.
  bool RunsOffMainThread(std::string_view method) const override { return method == "DoFindMusic"; }
};

class UploadPanelTest : public FlowTest {
protected:
  // The components are registered before the prefab is instantiated, so that the page can be built
  // with them, and the scripted finder is in place before anything can ask for music. The page is
  // left hidden because showing it is what starts an import.
  void SetUp() override {
    FlowTest::SetUp();
    RegisterFlowComponents();
    RegisterUploadPanelComponents();
    Global::ResetForTests();
    UseFreshDatabases();
    Global::g_ApplicationpPersistentDataPath = (resourceDir / "persistent").string();
    ScriptedFinder::grant = true;
    ScriptedFinder::paths.clear();
    ScriptedFinder::skipped.clear();
    engine::PluginBridge::Register(engine::kFindMusicPluginClass, [] { return std::make_shared<ScriptedFinder>(); });
    canvas = MakeCameraAndCanvas();
    page = engine::Instantiate(engine::Prefab::Load("UI/MyMusic/PanelUpload"), canvas->transform());
    ASSERT_NE(page, nullptr);
    page->SetActive(false);
    // A bare object that the tests use for its active flag: it turns active when the upload page
    // hands over, after the finish button or a refusal.
    myMusicPage = GameObject::Create("PanelMyMusic");
    myMusicPage->transform()->SetParent(canvas->transform());
    myMusicPage->SetActive(false);
  }
  // The plugin registration, access policy and music folder are process-wide, so they are set back
  // here for whichever test runs next. That undoes both the scripted finder and the desktop finder
  // test's granted policy and folder.
  void TearDown() override {
    FlowTest::TearDown();
    engine::RegisterFindMusicPlugin();
    engine::MusicPermission::SetPolicy(engine::MusicAccessPolicy::Refused);
    engine::MusicFinder::SetMusicFolder({});
    Global::ResetForTests();
  }

  UploadPanel* panel() const { return page->GetComponent<UploadPanel>(); }

  // Opens the import page and waits (by wall-clock time: the walk runs on a
  // worker) until it has finished or closed. Records the progress fill of
  // every frame on the way.
  void Import() {
    // A second import in the same test needs the page hidden first, so that showing it is a change
    // again; a refusal has already hidden it. The loop has two ways out, finished or closed, so
    // callers check which one they got. A timeout's ASSERT leaves just this helper, not the
    // calling test.
    progress.clear();
    page->SetActive(true);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (page->activeSelf() && !panel()->finished()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the import neither finished nor closed";
      Frames(1);
      const float fill = panel()->progressImage->fillAmount;
      // Equal neighbours are recorded once, so the frames spent waiting for the worker leave no
      // trace and the list holds the steps of the bar alone.
      if (progress.empty() || progress.back() != fill) progress.push_back(fill);
    }
  }

  // Reads the database through a fresh DataService, independent of the copy in Global, so a test
  // can tell what was stored from what was merely published. The key is the song id.
  static std::map<int32_t, MySong> StoredSongs() { return DataService(Global::dataNameUser).GetMySongs(); }

  // Puts rows straight into the database without an import, as a library left from an earlier run.
  static void SeedLibrary(const std::vector<MySong>& rows) {
    DataService db(Global::dataNameUser);
    for (const MySong& row : rows) db.InsertSingleData(row);
  }

  // Follows the persistent path set in SetUp. An empty name gives the folder with a trailing
  // separator, so parent_path() of that is the myprocess folder itself, which is how tests create
  // it.
  fs::path AnalysisFile(const std::string& name) const { return resourceDir / "persistent" / "myprocess" / name; }

  GameObject* canvas = nullptr;
  GameObject* page = nullptr;
  GameObject* myMusicPage = nullptr;
  // The distinct fill values of the latest Import(), in the order the frames showed them.
  std::vector<float> progress;
};

// What the page says it found speaks the player's language, one or many.
TEST_F(UploadPanelTest, TheFoundCountSpeaksTheInterfaceLanguage) {
  struct Case {
    int language;
    std::vector<std::string> paths;
    const char* shown;
  };
  // The cases share one library, and the count is of files found this time, not of songs stored:
  // the third case follows one with two songs and still expects 1.
  const Case cases[] = {
      {engine::Localization::kEnglish, {"/a/One.mp3"}, "1 song found"},
      {engine::Localization::kEnglish, {"/a/One.mp3", "/a/Two.mp3"}, "2 songs found"},
      {engine::Localization::kChineseSimplified, {"/a/One.mp3"}, "找到 1 首歌曲"},
      {engine::Localization::kChineseSimplified, {"/a/One.mp3", "/a/Two.mp3", "/a/Three.mp3"}, "找到 3 首歌曲"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    engine::Localization::SetCurrentLanguage(c.language);
    ScriptedFinder::paths = c.paths;
    page->SetActive(false);
    Import();
    ASSERT_TRUE(panel()->finished());
    EXPECT_EQ(GameObject::Find("TextFound")->GetComponent<engine::Text>()->text, c.shown);
  }
  // The language is static state, so it is put back to English for the tests that follow.
  engine::Localization::SetCurrentLanguage(engine::Localization::kEnglish);
}

TEST_F(UploadPanelTest, ThreePathsWithAnEmptyOneStoreTwoRowsWhileTheBarFillsByThirds) {
  // The empty entry stands in the middle to show that it moves the bar but takes neither a row nor
  // an id.
  ScriptedFinder::paths = {"/a/Song One.mp3", "", "/b/x.y.flac"};
  Import();
  ASSERT_TRUE(panel()->finished());

  // The fill is 1/3 after the first file's frame and 2/3 after the empty
  // entry, which takes no frame: the frames see 0, 2/3 and 1.
  const std::vector<float> expectedFill = {0.0f, 2.0f / 3.0f, 1.0f};
  // The floats are compared exactly, so the expected values are written as the quotients
  // themselves rather than as rounded decimals.
  EXPECT_EQ(progress, expectedFill);
  const auto rows = StoredSongs();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(1).songName, "Song One");
  EXPECT_EQ(rows.at(1).songLoadPath, "/a/Song One.mp3");
  EXPECT_EQ(rows.at(1).processFilePath, "1_p");
  // The song name ends at the first dot, so x.y.flac becomes x, while the load path keeps the full
  // file name. The id is 2, not 3, because the empty entry used none.
  EXPECT_EQ(rows.at(2).songName, "x");
  EXPECT_EQ(rows.at(2).songLoadPath, "/b/x.y.flac");
  EXPECT_EQ(rows.at(2).processFilePath, "2_p");
  ASSERT_EQ(Global::g_DictMySongs.size(), 2u) << "the game's library is the new one, keyed by id";
  EXPECT_EQ(Global::g_DictMySongs.at(2).songLoadPath, "/b/x.y.flac");

  // The empty entry logs its search line but no fileInfo line after it.
  const std::vector<std::string> expectedLog = {
      "开始 andriod 搜索",      "查找 file :/a/Song One.mp3", "查找 fileInfo :Song One.mp3", "查找 file :",
      "查找 file :/b/x.y.flac", "查找 fileInfo :x.y.flac",    "andriod 搜索 结束",           "搜索显示完成",
  };
  // Keeps the expected lines in the order they were logged and ignores the rest of the log. A
  // missing, repeated or misplaced line therefore still fails the comparison.
  std::vector<std::string> logged;
  for (const std::string& line : log.Lines())
    for (const std::string& e : expectedLog)
      if (line == e) logged.push_back(line);
  EXPECT_EQ(logged, expectedLog);
  // Three paths were given, but the empty one is not counted as a song.
  EXPECT_EQ(GameObject::Find("TextFound")->GetComponent<engine::Text>()->text, "2 songs found");

  // The finish button appears and leads to the my-music page.
  GameObject* finish = GameObject::Find("Canvas/PanelUpload(Clone)/ButtonFinish");
  ASSERT_NE(finish, nullptr) << "the finish button shows once the songs are saved";
  ASSERT_TRUE(engine::UI::Click(finish));
  EXPECT_FALSE(page->activeSelf());
  EXPECT_TRUE(myMusicPage->activeSelf());
}

TEST_F(UploadPanelTest, EachFoundFileTakesOneFrameAndMovesTheBarOnePart) {
  ScriptedFinder::paths = {"/m/1.ogg", "/m/2.ogg", "/m/3.ogg"};
  Import();
  // Three files give four values, since the empty bar is seen before the first file counts. No
  // step is skipped here, unlike with an empty entry in the list.
  EXPECT_EQ(progress, (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}));
}

TEST_F(UploadPanelTest, ImportingTheSameFilesTwiceGivesTheSameRowsNotMore) {
  ScriptedFinder::paths = {"/m/One.ogg", "/m/Two.ogg"};
  Import();
  const auto first = StoredSongs();
  page->SetActive(false);
  Import();
  const auto second = StoredSongs();
  ASSERT_EQ(second.size(), 2u);
  for (const auto& [id, row] : first) {
    // at() throws for an id that the second import did not keep, so this checks the ids as well as
    // the paths.
    EXPECT_EQ(second.at(id).songLoadPath, row.songLoadPath);
    EXPECT_EQ(second.at(id).songName, row.songName);
  }
}

TEST_F(UploadPanelTest, ARefusalTellsThePlayerKeepsTheLibraryAndALaterGrantImports) {
  SeedLibrary({MySong{1, "Old", "/old/Old.mp3", "1_p"}});
  ScriptedFinder::grant = false;
  ScriptedFinder::paths = {"/new/New.mp3"};
  // This import ends by the page closing, not by finishing, so finished() is not asserted here.
  Import();
  EXPECT_FALSE(page->activeSelf()) << "a refusal closes the page";
  EXPECT_TRUE(myMusicPage->activeSelf());
  GameObject* tipText = GameObject::Find("TipsText");
  ASSERT_NE(tipText, nullptr) << "the player is told in a tip";
  EXPECT_EQ(tipText->GetComponent<engine::Text>()->text, "Permission denied: local songs cannot be read");
  EXPECT_TRUE(log.Contains("andriod 搜索 结束"));
  EXPECT_EQ(StoredSongs().at(1).songLoadPath, "/old/Old.mp3");
  // The tip is dismissed before the page is opened for the second try.
  ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));

  ScriptedFinder::grant = true;
  Import();
  ASSERT_TRUE(panel()->finished());
  const auto rows = StoredSongs();
  ASSERT_EQ(rows.size(), 2u) << "the new song joins; the old one, whose file is gone, is kept";
  EXPECT_EQ(rows.at(2).songLoadPath, "/new/New.mp3");
  // The test creates neither file on disk. What separates the two songs is that the finder listed
  // New.mp3 and did not list Old.mp3.
  EXPECT_TRUE(Global::g_DictMySongInfos.at(1).missing);
  EXPECT_FALSE(Global::g_DictMySongInfos.at(2).missing);
}

TEST_F(UploadPanelTest, FindingNothingLeavesTheLibraryAsItWas) {
  SeedLibrary({MySong{1, "Kept", "/m/Kept.mp3", "1_p"}, MySong{2, "Also", "/m/Also.mp3", "2_p"}});
  // SetUp has emptied the finder's paths, so this import is granted and finds nothing. It must
  // finish normally rather than close as a refusal does.
  Import();
  ASSERT_TRUE(panel()->finished());
  EXPECT_EQ(StoredSongs().size(), 2u);
  EXPECT_EQ(Global::g_DictMySongs.size(), 2u);
}

// A song whose file is gone from the folder keeps its id, best result and
// analysis, marked missing; a file added meanwhile takes a new id and never
// inherits them; when the file comes back the song is whole again.
TEST_F(UploadPanelTest, ASongWhoseFileIsGoneKeepsItsRecordsAndGetsThemBackWhenItReturns) {
  // These are real files, unlike the made-up paths of other tests, because C must later be
  // recognised under a new name, when its stored path no longer matches.
  const fs::path music = resourceDir / "Music";
  const fs::path a = music / "A.wav", b = music / "B.wav", c = music / "C.wav", d = music / "D.wav";
  flowtest::WriteWav(a);
  flowtest::WriteWav(b, 0.3f);
  flowtest::WriteWav(c, 0.4f);
  ScriptedFinder::paths = {a.string(), b.string(), c.string()};
  Import();
  fs::create_directories(AnalysisFile("").parent_path());
  const ResultType grades[] = {ResultType::A, ResultType::B, ResultType::C};
  for (int id = 1; id <= 3; ++id) {
    // Each analysis holds its own id, such as [3] for song 3, so the content can prove later whose
    // file it is. The temporary stream closes at the end of the statement, so the file is complete
    // before the next import.
    std::ofstream(AnalysisFile(std::to_string(id) + "_p")) << "[" << id << "]";
    MySongResult::SaveTheBestResult(id, grades[id - 1]);
  }
  // B and C vanish (an unplugged drive), D is added.
  const fs::path aside = resourceDir / "aside";
  fs::create_directories(aside);
  fs::rename(b, aside / "B.wav");
  fs::rename(c, aside / "C.wav");
  flowtest::WriteWav(d, 0.5f);
  ScriptedFinder::paths = {a.string(), d.string()};
  page->SetActive(false);
  Import();

  auto rows = StoredSongs();
  ASSERT_EQ(rows.size(), 4u);
  // Ids 2 and 3 belong to missing songs and are not handed out again, so D gets 4. Reusing one
  // would give D another song's grade and beats.
  EXPECT_EQ(rows.at(4).songLoadPath, d.string()) << "a new file takes a new id";
  EXPECT_EQ(MySongResult::GetResultWithSongName(4), "—");
  EXPECT_FALSE(fs::exists(AnalysisFile("4_p")));
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Global::g_DictMySongInfos.at(id).missing);
    EXPECT_TRUE(fs::exists(AnalysisFile(std::to_string(id) + "_p"))) << "the beats are kept";
  }
  EXPECT_EQ(MySongResult::GetResultWithSongName(2), "B");
  EXPECT_EQ(MySongResult::GetResultWithSongName(3), "C");
  EXPECT_EQ(panel()->imported().missing, 2);

  // The drive is back: B at its old place, C renamed.
  fs::rename(aside / "B.wav", b);
  const fs::path renamed = music / "C (remastered).wav";
  fs::rename(aside / "C.wav", renamed);
  // The renamed C is listed ahead of D, yet C must stay 3 and D must stay 4: the place in the list
  // does not decide the id of a known song.
  ScriptedFinder::paths = {a.string(), b.string(), renamed.string(), d.string()};
  page->SetActive(false);
  Import();
  rows = StoredSongs();
  ASSERT_EQ(rows.size(), 4u) << "no song doubled";
  EXPECT_EQ(rows.at(3).songLoadPath, renamed.string()) << "the renamed file is the same song";
  for (int id = 1; id <= 4; ++id) EXPECT_FALSE(Global::g_DictMySongInfos.at(id).missing) << id;
  EXPECT_EQ(MySongResult::GetResultWithSongName(2), "B");
  EXPECT_EQ(MySongResult::GetResultWithSongName(3), "C");
  std::ifstream in(AnalysisFile("3_p"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[3]");
  // B returned at its old path and C under a new one, which makes two. A and D were not missing
  // before this import, so they do not count.
  EXPECT_EQ(panel()->imported().reattached, 2);
}

// A song added before the others does not shift them: every song keeps its
// id, so its analysis file and best result stay its own without moving.
TEST_F(UploadPanelTest, ASongAddedBeforeTheOthersTakesANewIdAndTheOthersKeepTheirs) {
  ScriptedFinder::paths = {"/m/B.mp3", "/m/C.mp3"};
  Import();
  MySongResult::SaveTheBestResult(1, ResultType::S);
  // A comes first in the list but last in the library: B and C keep 1 and 2, and A takes 3.
  // Numbering by list position would have given B's grade to A.
  ScriptedFinder::paths = {"/m/A.mp3", "/m/B.mp3", "/m/C.mp3"};
  page->SetActive(false);
  Import();
  const auto rows = StoredSongs();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at(1).songLoadPath, "/m/B.mp3");
  EXPECT_EQ(rows.at(2).songLoadPath, "/m/C.mp3");
  EXPECT_EQ(rows.at(3).songLoadPath, "/m/A.mp3");
  EXPECT_EQ(rows.at(3).processFilePath, "3_p");
  EXPECT_EQ(MySongResult::GetResultWithSongName(1), "S");
  EXPECT_EQ(MySongResult::GetResultWithSongName(3), "—");
}

TEST_F(UploadPanelTest, TheDesktopFinderImportsNamesWithSpacesQuotesAndNonLatinLetters) {
  // Replaces the scripted finder from SetUp with the desktop one, which needs a granted policy and
  // a folder to walk.
  engine::RegisterFindMusicPlugin();
  engine::MusicPermission::SetPolicy(engine::MusicAccessPolicy::Granted);
  const fs::path music = resourceDir / "Music";
  const std::vector<std::string> names = {"Artist's \"Best\".wav", "青花瓷.wav", "It's; DROP TABLE MySong;--.wav",
                                          std::string(180, 'x') + ".wav"};
  for (const std::string& name : names) flowtest::WriteWav(music / name);
  // A text file with a music extension: it must be left out for its content, since its name alone
  // would let it in.
  std::ofstream(music / "readme.mp3") << "not music";
  engine::MusicFinder::SetMusicFolder(music);
  Import();
  ASSERT_TRUE(panel()->finished());
  const auto rows = StoredSongs();
  ASSERT_EQ(rows.size(), names.size()) << "every sound and nothing else";
  // Compared as a set, because the order in which the folder is walked is not part of what this
  // test promises.
  std::set<std::string> stored;
  for (const auto& [id, row] : rows) stored.insert(row.songName);
  EXPECT_EQ(stored, (std::set<std::string>{"Artist's \"Best\"", "青花瓷", "It's; DROP TABLE MySong;--",
                                           std::string(180, 'x')}));
}

TEST_F(UploadPanelTest, ThePageSaysWhatItSkippedAndWhyInTheCurrentLanguage) {
  ScriptedFinder::paths = {"/m/A.mp3"};
  // The last line has no tab, so it cannot be split into reason and path, and four lines give
  // three entries.
  ScriptedFinder::skipped = {"not-audio\t/m/notes.docx", "unreadable\t/m/broken.m4a", "not-audio\t/m/video.mkv",
                             "garbage line"};
  Import();
  ASSERT_TRUE(panel()->finished());
  ASSERT_EQ(panel()->skipped().size(), 3u) << "a line that is not reason and path is dropped";
  EXPECT_EQ(panel()->skipped()[1].path, "/m/broken.m4a");
  EXPECT_EQ(panel()->skipped()[1].reason, "unreadable");
  auto label = [] { return GameObject::Find("TextSkipped")->GetComponent<engine::Text>()->text; };
  EXPECT_EQ(label(), "3 skipped: 2 not audio, 1 unreadable");
  EXPECT_EQ(SkippedReport(panel()->skipped()), label());
  engine::Localization::SetCurrentLanguage(engine::Localization::kChineseSimplified);
  // The report is built in the language current at the call, from the same entries that gave the
  // English text above.
  EXPECT_EQ(SkippedReport(panel()->skipped()), "3 个文件未导入：2 个不是音频，1 个无法读取");
  engine::Localization::SetCurrentLanguage(engine::Localization::kEnglish);
  // A reason with no files is left out of the sentence instead of being shown as zero.
  EXPECT_EQ(SkippedReport({{"/m/x", "unreadable"}}), "1 skipped: 1 unreadable");
  ScriptedFinder::skipped.clear();
  page->SetActive(false);
  Import();
  // The second import replaces the earlier list. The label is emptied but can still be found, as
  // this lookup relies on.
  EXPECT_EQ(label(), "") << "nothing skipped, nothing said";
}

// Removing a song, even one whose file is missing, takes its row, best
// result, analysis and cover with it; the music file is never touched.
TEST_F(UploadPanelTest, RemovingASongTakesItsRecordsAndLeavesItsFile) {
  const fs::path music = resourceDir / "Music";
  flowtest::WriteWav(music / "Keep.wav", 0.3f);
  flowtest::WriteWav(music / "Gone.wav", 0.4f);
  // Gone.wav is listed first and so becomes song 1, Keep.wav song 2; the file names and grades
  // below follow those ids.
  ScriptedFinder::paths = {(music / "Gone.wav").string(), (music / "Keep.wav").string()};
  Import();
  fs::create_directories(AnalysisFile("").parent_path());
  std::ofstream(AnalysisFile("1_p")) << "[]";
  std::ofstream(AnalysisFile("2_p")) << "[]";
  MySongResult::SaveTheBestResult(1, ResultType::B);
  MySongResult::SaveTheBestResult(2, ResultType::A);
  const fs::path cover = fs::path(MusicLibrary::CoverFolder()) / "1.png";
  fs::create_directories(cover.parent_path());
  std::ofstream(cover) << "png";
  {
    DataService db(Global::dataNameUser);
    // The stored info is read first and just the cover path changed, so the update writes the
    // other fields back as they were.
    MySongInfo info = db.GetMySongInfos().at(1);
    info.coverPath = cover.string();
    db.UpdateSingleData(info);
  }
  // Moved out of the music folder rather than deleted, so the end of the test can still check that
  // removing the song left the file alone.
  fs::rename(music / "Gone.wav", resourceDir / "Gone.wav");
  ScriptedFinder::paths = {(music / "Keep.wav").string()};
  page->SetActive(false);
  Import();
  ASSERT_TRUE(Global::g_DictMySongInfos.at(1).missing);

  DataService db(Global::dataNameUser);
  ASSERT_TRUE(MusicLibrary::Remove(db, 1));
  EXPECT_FALSE(MusicLibrary::Remove(db, 1)) << "once";
  EXPECT_EQ(db.GetMySongs().count(1), 0u);
  EXPECT_EQ(db.GetMySongInfos().count(1), 0u);
  EXPECT_EQ(MySongResult::GetResultWithSongName(1), "—");
  EXPECT_FALSE(fs::exists(AnalysisFile("1_p")));
  EXPECT_FALSE(fs::exists(cover));
  EXPECT_EQ(MySongResult::GetResultWithSongName(2), "A") << "the other song keeps everything";
  EXPECT_TRUE(fs::exists(AnalysisFile("2_p")));
  // Song 2 still has its file in the folder, so this covers removal of a song that is not missing.
  ASSERT_TRUE(MusicLibrary::Remove(db, 2));
  EXPECT_TRUE(fs::exists(music / "Keep.wav")) << "the file stays";
  EXPECT_TRUE(fs::exists(resourceDir / "Gone.wav"));
}

}  // namespace

namespace {

// The file browser's entry plays its file: the browser closes once the song
// is decoded, and stays open (saying why) when the file is not audio.
class FileBrowserTest : public FlowTest {};

TEST_F(FileBrowserTest, PlayingAnEntryClosesTheBrowserOnceItsSongIsDecoded) {
  struct Case {
    const char* file;
    std::string bytes;
    bool closes;
  };
  // Both names end in .wav, so the content alone decides whether the browser closes.
  const Case cases[] = {{"song.wav", WavBytes(0.5f), true}, {"notes.wav", "not audio at all", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GameObject* browser = GameObject::Create("FindMusic");
    browser->AddComponent<FindMusic>();
    Frames(1);  // it starts hidden
    FindMusic::instance->DoFindMusic();
    ASSERT_TRUE(browser->activeSelf());
    const fs::path file = resourceDir / c.file;
    // Binary mode keeps the WAV bytes free of newline translation, and the temporary stream has
    // closed the file before the coroutine opens it.
    std::ofstream(file, std::ios::binary) << c.bytes;
    GameObject* entry = GameObject::Create("SongItem");
    auto* item = entry->AddComponent<SongItem>();
    item->StartCoroutine(item->LoadMusic(file.string()));
    Frames(3);
    // The browser must be the opposite of closes: hidden after song.wav, still open after
    // notes.wav.
    EXPECT_EQ(browser->activeSelf(), !c.closes);
    EXPECT_EQ(log.Contains("uwr  is load"), c.closes);
    engine::Object::Destroy(browser);
    engine::Object::Destroy(entry);
    // Destroyed objects go with the next frame, so one is run before the next case creates its own
    // browser. The log is cleared too, or the load line from song.wav would still be found when
    // notes.wav is checked.
    Frames(1);
    log.Clear();
  }
}

}  // namespace
