# Include rule of the house that the libraries do not yet say: the game's
# shared layers (state, data, analysis, services, effects) and the front-end
# pieces the game scene itself uses (tips, mask, transitions, sounds,
# progress) never include src/gameplay: the game depends on them, not the
# other way round. Menus that start games may include it.
# (The engine's layering, and that it never reaches into the game, is kept
# by its tiers: cmake/Tiers.cmake.)
# Paths under src/ (folders, or file names without extension) that must not
# reach into src/gameplay.
set(gameplay_free state data analysis services effects
    frontend/Tip frontend/Mask frontend/TransitionManager frontend/TransitionScene
    frontend/AudioManager frontend/ButtonSoundEff frontend/Progress)
file(GLOB_RECURSE game_files RELATIVE ${GAME_DIR} ${GAME_DIR}/*.h ${GAME_DIR}/*.cpp)
set(bad "")
foreach(f ${game_files})
  set(ruled FALSE)
  foreach(p ${gameplay_free})
    if(f MATCHES "^${p}(/|\\.)")
      set(ruled TRUE)
    endif()
  endforeach()
  if(NOT ruled)
    continue()
  endif()
  file(STRINGS ${GAME_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
    if(CMAKE_MATCH_1 MATCHES "(^|/)gameplay/")
      list(APPEND bad "src/${f}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" msg "${bad}")
  message(FATAL_ERROR "shared game layers include src/gameplay:\n${msg}")
endif()
message(STATUS "game layer includes: clean")
