// ResultTiming: the timing side of the result screen. The accuracy in big
// type, the tier counts, the average error and its spread, and a histogram
// of every timed hit's error (early left, late right) with the tier windows
// marked, so a player sees at once whether they rush or drag. When the hits
// land consistently early or late it offers to move the audio offset by
// that much; one press applies it.
//
// It builds its pieces under its own object (a RectTransform on the result
// canvas) and reads the judged game from the result screen (GameOver).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "state/PlayChoice.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class ResultTiming : public engine::Behaviour {
public:
  static inline ResultTiming* instance = nullptr;

  // The offer needs this many timed hits, an average at least this far from
  // the beat, and a spread no wider than this (ms).
  static constexpr int kOfferMinHits = 16;
  static constexpr double kOfferMinMeanMs = 20.0;
  static constexpr double kOfferMaxSdMs = 45.0;
  // Histogram: bins of this many ms across the Good window.
  static constexpr int kBinMs = 10;

  engine::ObjectRef<engine::Button> offerButton;  // "ButtonOffset", built in Start

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The ms the offer would add to the audio offset, when it is made.
  static std::optional<int> OfferFor(const HitSummary& summary);
  // Bin counts of the histogram, early to late; errors beyond the Good
  // window fall in the end bins.
  static std::vector<int> Histogram(const std::vector<float>& errorsMs);

  void AcceptOffer();
  const std::string& offerText() const { return offerText_; }
  const std::vector<int>& bins() const { return bins_; }

private:
  void Build(const HitSummary& summary);
  std::optional<int> offerMs_;
  std::string offerText_;
  std::vector<int> bins_;
  engine::ObjectRef<engine::Text> offerLabel_;
};
