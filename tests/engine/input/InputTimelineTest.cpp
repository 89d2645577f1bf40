/*
 * Drives the static Input state with timed events from scripts, from a recorder and from direct
 * injection, and checks what the game would see frame by frame. The fixture keeps two clocks: a
 * song time that each test sets, and a frame time that climbs by a sixtieth of a second per frame.
 * Frame() sets both and then calls BeginFrame, so events have to be injected or a source added
 * before it to count in that frame. A recording goes the full circle: injected events are stamped,
 * saved, loaded as a timeline and compared with the live run through text snapshots.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/TimelineInputSource.h"

using namespace engine;

namespace {

// A directory that lives as long as the object. Tests declare it before anything that writes into
// it, so it is destroyed last and the files are still there while the test uses them.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kuvo-input-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so after the call pattern holds the
    // real name. path_ is set only when the directory was made.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, which a destructor
    // must not do.
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// One frame's input as a comparable line: every touch, then the held keys.
std::string Snapshot() {
  std::string s;
  for (const Touch& t : Input::touches())
    s += "touch " + std::to_string(t.fingerId) + " " + std::to_string(static_cast<int>(t.phase)) + " (" +
         std::to_string(t.position.x) + "," + std::to_string(t.position.y) + ") ";
  // Only the keys these scripts use are looked at, so a script with another key needs it added
  // here or the comparison will not notice it. An exclamation mark tells the frame of the press
  // from the frames in which the key is merely held.
  for (KeyCode k : {KeyCode::A, KeyCode::S, KeyCode::Space})
    if (Input::GetKey(k)) s += std::string(KeyCodeName(k)) + (Input::GetKeyDown(k) ? "! " : " ");
  if (Input::GetMouseButtonDown(0)) s += "click ";
  return s;
}

class InputTimelineTest : public ::testing::Test {
protected:
  // Input is static and outlives the fixture, so it is reset on both sides of a test. Sources and
  // recorders may hold a clock that points into this fixture, and that clock must not be read once
  // the fixture is gone.
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }

  // The clock the timeline reads stands apart from the frame time, as a
  // song clock does.
  InputClock SongClock() {
    // Captures the fixture, not the number, so a later Frame() changes what an already installed
    // source reads.
    return [this] { return song_; };
  }
  void Frame(double songTime) {
    // Set before BeginFrame, because sources and the recorder read the clock while the frame
    // begins.
    song_ = songTime;
    frame_ += 1.0 / 60.0;
    Input::BeginFrame(frame_);
  }

  double song_ = 0.0;
  // Starts far above the song times used here. A timeline that read frame time by mistake would
  // find an event at 0.50 due on the very first frame.
  double frame_ = 100.0;
};

// The key events stand after the touch events although they fall between them in time. The replay
// test expects them at 0.55 and 0.65, so file order must not decide when an event is delivered.
constexpr const char* kSwipeScript = R"({"version": 1, "events": [
  {"time": 0.50, "kind": "touchDown", "finger": 0, "position": [100, 100]},
  {"time": 0.60, "kind": "touchMove", "finger": 0, "position": [100, 180]},
  {"time": 0.70, "kind": "touchUp",   "finger": 0, "position": [100, 180]},
  {"time": 0.55, "kind": "keyDown", "key": "A"},
  {"time": 0.65, "kind": "keyUp", "key": "A"}
]})";

TEST_F(InputTimelineTest, ReplaysEventsWhenItsClockReachesThem) {
  auto* timeline = Input::AddSource(TimelineInputSource::FromText(kSwipeScript, "swipe", SongClock()));
  ASSERT_NE(timeline, nullptr);
  // One row per frame. An event is due when the clock equals its time, so 0.50 already shows the
  // touch. A frame without a touch event reads Stationary, as at 0.55, and the lifted touch is
  // still counted at 0.70 before it is gone at 0.80. The phase column is compared only when a
  // touch is present.
  struct Expect {
    double song;
    int touches;
    TouchPhase phase;
    bool keyDown, keyHeld;
  } frames[] = {
      {0.40, 0, TouchPhase::Began, false, false},      {0.50, 1, TouchPhase::Began, false, false},
      {0.55, 1, TouchPhase::Stationary, true, true},   {0.60, 1, TouchPhase::Moved, false, true},
      {0.65, 1, TouchPhase::Stationary, false, false}, {0.70, 1, TouchPhase::Ended, false, false},
      {0.80, 0, TouchPhase::Began, false, false},
  };
  for (const Expect& e : frames) {
    Frame(e.song);
    ASSERT_EQ(Input::touchCount(), e.touches) << "at song time " << e.song;
    if (e.touches) {
      EXPECT_EQ(Input::GetTouch(0).phase, e.phase) << "at song time " << e.song;
    }
    EXPECT_EQ(Input::GetKeyDown(KeyCode::A), e.keyDown) << "at song time " << e.song;
    EXPECT_EQ(Input::GetKey(KeyCode::A), e.keyHeld) << "at song time " << e.song;
  }
  EXPECT_TRUE(timeline->finished());
}

TEST_F(InputTimelineTest, AClockThatJumpsAheadDeliversEverythingDueInOrder) {
  Input::AddSource(TimelineInputSource::FromText(kSwipeScript, "swipe", SongClock()));
  Frame(5.0);  // everything at once: the touch still reads Began, Moved, Ended
  // A finger shows one phase per frame, so three events due at once need three frames. The clock
  // stands still at 5.0 meanwhile, which shows that the later phases come from what was already
  // delivered. Key A is spread the same way, down in the first frame and up in the second.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
  Frame(5.0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
  Frame(5.0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(InputTimelineTest, WithoutAClockATimelineFollowsTheFrameTime) {
  // No clock is passed, and the script is a bare array, the other root form the parser takes.
  auto source = TimelineInputSource::FromText(R"([{"time": 100.03, "kind": "keyDown", "key": "Space"}])", "t");
  Input::AddSource(std::move(source));
  Frame(0);  // frame time 100.0167
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  Frame(0);  // 100.033
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
}

struct BadScript {
  const char* label;
  const char* text;
  const char* message;
};

// googletest finds this by argument lookup and prints the label for a failing parameter instead of
// the bytes of the struct.
void PrintTo(const BadScript& c, std::ostream* os) { *os << c.label; }

const BadScript kBadScripts[] = {
    {"NotJson", "{\"events\": [", "Input script \"bad\" was not read: "},
    {"Text", "touch at one second", "Input script \"bad\" was not read: "},
    {"WrongRoot", "{\"touches\": []}",
     "Input script \"bad\" was not read: expected an array of events or an object with \"events\""},
    {"NumberRoot", "42", "Input script \"bad\" was not read: expected an array of events or an object with \"events\""},
};

// Does not derive from the timeline fixture, so the test resets Input itself.
class InputBadScriptTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(InputBadScriptTest, GivesOneErrorLineAndNoEvents) {
  Input::Reset();
  LogCapture log;
  EXPECT_EQ(TimelineInputSource::FromText(GetParam().text, "bad"), nullptr);
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  // rfind with position 0 matches only at the start of the text. The first two cases need that,
  // since the JSON parser's own wording follows the prefix.
  EXPECT_EQ(entries[0].text.rfind(GetParam().message, 0), 0u) << entries[0].text;
}

INSTANTIATE_TEST_SUITE_P(Scripts, InputBadScriptTest, ::testing::ValuesIn(kBadScripts),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// Six entries are bad, each in its own way: misspelled kind, no position, negative time, unknown
// key, button out of range, and an entry that is no object. One bad entry must not cost the good
// one after them, and the index in a warning counts from 0 in the array.
TEST_F(InputTimelineTest, MalformedEventsAreSkippedWithAWarningEachAndTheRestReplays) {
  LogCapture log;
  auto events = ParseInputScript(R"([
    {"time": 1, "kind": "tuchDown", "finger": 0, "position": [1, 1]},
    {"time": 1, "kind": "touchDown", "finger": 0},
    {"time": -2, "kind": "keyDown", "key": "A"},
    {"time": 1, "kind": "keyDown", "key": "Hyper"},
    {"time": 1, "kind": "mouseDown", "button": 7, "position": [1, 1]},
    "touchDown",
    {"time": 2, "kind": "keyDown", "key": "S"}
  ])",
                                 "mixed");
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0], InputEvent::KeyDown(KeyCode::S, 2.0));
  EXPECT_EQ(log.Entries().size(), 6u);
  EXPECT_TRUE(log.Contains("Input script \"mixed\": event 0 skipped: unknown kind \"tuchDown\""));
  EXPECT_TRUE(log.Contains("Input script \"mixed\": event 1 skipped: \"position\" must be [x, y] in pixels"));
}

TEST_F(InputTimelineTest, AMissingScriptFileGivesAnErrorLine) {
  TempDir dir;
  LogCapture log;
  EXPECT_EQ(TimelineInputSource::Load(dir / "none.json"), nullptr);
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_TRUE(log.Contains("none.json\" was not read")) << log.Lines()[0];
}

TEST_F(InputTimelineTest, ScriptsRoundTripEveryFieldExactly) {
  // Values such as 0.1f and a third have no exact short decimal form, so the exact comparison
  // below holds only if the writer prints enough digits. Two events share the time 0.5, so their
  // order has to survive as well.
  const std::vector<InputEvent> events = {
      InputEvent::TouchDown(2, {0.1f, 719.75f}, 0.1),
      InputEvent::TouchMove(2, {3.3f, 4.4f}, 1.0 / 3.0),
      InputEvent::TouchUp(2, {3.3f, 4.4f}, 0.5),
      InputEvent::TouchCancel(1, {5, 6}, 0.5),
      InputEvent::KeyDown(KeyCode::UpArrow, 0.75),
      InputEvent::KeyUp(KeyCode::UpArrow, 0.8),
      InputEvent::MouseDown(2, {7, 8}, 0.9),
      InputEvent::MouseUp(2, {7, 8}, 0.95),
      InputEvent::MouseMove({9, 10}, 1.0),
  };
  LogCapture log;
  auto parsed = ParseInputScript(FormatInputScript(events), "round");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, events);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(InputTimelineTest, ARecordingReplayedWithItsClockReproducesEveryFrame) {
  TempDir dir;
  const auto file = dir / "session.json";
  // Song time runs at half the frame rate from an offset, so the recording
  // is clearly in the clock it was given, not in frame time.
  auto songAt = [](int frame) { return 1.5 + frame / 120.0; };
  struct Injection {
    int frame;
    std::vector<InputEvent> events;
  };
  // Frames must ascend, because the loop below waits at the next entry until its frame comes.
  // Frame 12 puts a whole tap into one frame, so both events get one time stamp, and the replay
  // must still spread them over frames as the live run did.
  const std::vector<Injection> script = {
      {3, {InputEvent::KeyDown(KeyCode::A)}},
      {12, {InputEvent::TouchDown(0, {100, 100}), InputEvent::TouchUp(0, {100, 100})}},
      {15, {InputEvent::KeyUp(KeyCode::A), InputEvent::MouseDown(0, {5, 5})}},
      {16, {InputEvent::MouseMove({25, 5})}},
      {17, {InputEvent::MouseMove({45, 5}), InputEvent::MouseUp(0, {45, 5})}},
      {20, {InputEvent::TouchDown(1, {300, 40}), InputEvent::KeyDown(KeyCode::S)}},
      {22, {InputEvent::TouchMove(1, {300, 90})}},
      {23, {InputEvent::TouchUp(1, {300, 90}), InputEvent::KeyUp(KeyCode::S)}},
  };
  constexpr int kFrames = 30;

  std::vector<std::string> live;
  Input::StartRecording(std::make_unique<InputRecorder>(file, SongClock()));
  size_t next = 0;
  for (int f = 0; f < kFrames; ++f) {
    // Injected before Frame(), so the events belong to frame f and are stamped with songAt(f).
    if (next < script.size() && script[next].frame == f)
      for (const auto& e : script[next++].events) Input::Inject(e);
    Frame(songAt(f));
    live.push_back(Snapshot());
  }
  ASSERT_TRUE(Input::StopRecording());

  // Clears held keys and touches so the replay starts from the same state as the live run. frame_
  // is not rewound: the first replayed frame is at 100.5167, not 100.0167, so only the song clock
  // can line the two runs up.
  Input::Reset();
  auto replay = TimelineInputSource::Load(file, SongClock());
  ASSERT_NE(replay, nullptr);
  // The injections add up to 1+2+2+1+2+2+1+2 = 13 events. This is read before the move below,
  // which leaves replay empty.
  EXPECT_EQ(replay->remaining(), 13u);
  Input::AddSource(std::move(replay));
  for (int f = 0; f < kFrames; ++f) {
    Frame(songAt(f));
    EXPECT_EQ(Snapshot(), live[static_cast<size_t>(f)]) << "frame " << f;
  }
}

TEST_F(InputTimelineTest, ARecorderStampsEventsWithItsClock) {
  TempDir dir;
  Input::StartRecording(std::make_unique<InputRecorder>(dir / "r.json", SongClock()));
  // The event brings its own time of 99.0, which the recorder must replace with the 2.5 its clock
  // shows when the frame takes the event in.
  Input::Inject(InputEvent::KeyDown(KeyCode::Return, 99.0));
  Frame(2.5);
  ASSERT_EQ(Input::recorder()->events().size(), 1u);
  EXPECT_EQ(Input::recorder()->events()[0].time, 2.5);
  EXPECT_TRUE(Input::StopRecording());
  EXPECT_TRUE(std::filesystem::exists(dir / "r.json"));
  EXPECT_FALSE(Input::StopRecording());  // nothing left to stop
}

}  // namespace
