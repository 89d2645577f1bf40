// SongTitleLabel: a label that names the song being played (Global's
// g_SongId in its gameMode) as the library knows it: the title, its artist,
// or "Title — Artist". An imported song shows its tags, a built-in one its
// catalogue row. Filled each time the label is shown (the loading screen,
// the result).
#pragma once
#include <string>

#include "engine/core/Behaviour.h"

class SongTitleLabel : public engine::Behaviour {
public:
  enum class Part : int32_t { TitleAndArtist = 0, Title = 1, Artist = 2 };
  Part part = Part::TitleAndArtist;

  void OnEnable() override;

  // The text for the current song; empty when there is none.
  static std::string Describe(Part part);
};

// Makes SongTitleLabel known to scene and template documents. Idempotent.
void RegisterSongTitleLabelComponent();
