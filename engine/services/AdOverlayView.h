// AdOverlayView: the picture of the ad stand-in. While an interstitial or a
// rewarded video "plays", a full-screen layer above every canvas shows what
// it is, a countdown and a bar; an interstitial has its close button from the
// start, a rewarded video only once its reward is earned. A tap elsewhere on
// the layer is a tap on the ad. Headless runs build the same objects, so
// tests press the close button by path ("AdOverlay/Close").
//
// The layer is made when an ad starts showing and removed when it closes;
// it survives scene loads while it shows.
#pragma once

namespace engine {

struct AdOverlayView {
  // Brings the layer in line with AdNetwork::overlay(); the network calls it
  // once per frame after it delivered its events.
  static void Sync();
  static constexpr const char* kRootName = "AdOverlay";
};

}  // namespace engine
