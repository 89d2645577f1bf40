# How every target of the tree is compiled and linked for speed. Included by
# the root CMakeLists.txt before any target is made, so the directory-level
# settings below reach every library, program and test.
#
#   KUVO_UNITY_BUILD        sources compiled in batches (one translation unit
#                           per KUVO_UNITY_BATCH_SIZE files): the heavy shared
#                           headers (the JSON library, fmt, the standard
#                           library, the engine's hubs) are parsed and their
#                           templates instantiated once per batch instead of
#                           once per file. A file that cannot share a batch
#                           (two files define the same name in an anonymous
#                           namespace) sets SKIP_UNITY_BUILD_INCLUSION.
#   KUVO_DEBUG_INFO         what optimised builds carry for debuggers: "full"
#                           (-g), "lines" (-g1: backtraces and sanitizer
#                           reports with file and line, about a quarter of the
#                           compile time and far smaller objects to link) or
#                           "none". Debug builds always have full information.
#   KUVO_FAST_LINKER        links with lld when the compiler can use it.
#   KUVO_WERROR             a warning fails the build (CI turns it on for gcc
#                           and clang).
include_guard(GLOBAL)
include(CheckLinkerFlag)

option(KUVO_UNITY_BUILD "Compile sources in batches (unity build)" ON)
set(KUVO_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")
set(KUVO_DEBUG_INFO lines CACHE STRING "Debug information of optimised builds: full, lines or none")
set_property(CACHE KUVO_DEBUG_INFO PROPERTY STRINGS full lines none)
option(KUVO_FAST_LINKER "Link with lld when it is installed" ON)
option(KUVO_WERROR "Treat compiler warnings as errors" OFF)

if(KUVO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KUVO_UNITY_BATCH_SIZE})
  # gcc holds types of an anonymous namespace in a file it takes for a
  # header (every source of a batch) against the types that use them; the
  # warning is meant for real headers, which the non-unity build still checks.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# Comes after the build type's own -g on the command line, so it wins.
if(KUVO_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-g1>)
elseif(KUVO_DEBUG_INFO STREQUAL "none")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-g0>)
elseif(NOT KUVO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "KUVO_DEBUG_INFO is full, lines or none, not \"${KUVO_DEBUG_INFO}\"")
endif()

if(KUVO_FAST_LINKER)
  check_linker_flag(CXX -fuse-ld=lld KUVO_HAVE_LLD)
  if(KUVO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A unity batch is one object file: a program that calls one function of it
# takes the whole batch and, through it, libraries it never calls (the kuvo
# launcher must start `analyze` without the window, font and audio
# libraries). With a section per function, --gc-sections leaves out what is
# never reached, and lld then records only the libraries the rest uses.
if(KUVO_UNITY_BUILD)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

if(KUVO_WERROR)
  add_compile_options(-Werror)
endif()

# Files compiled on their own in a unity build, by file name (names are
# unique in the tree, so the list holds when folders move): each defines, in
# an anonymous namespace or as a file-local constant, a name another file of
# its library defines too, or brings a name into the global namespace
# (InputScript.cpp: `json`) that later files of a batch would see. Files that hold a single-header library's
# implementation (#define STB_..._IMPLEMENTATION) are found by themselves.
set(KUVO_UNITY_SEPARATE
  AdNetwork.cpp AnalyticsSDKManager.cpp AnimatorController.cpp BackgroundWork.cpp CameraControl.cpp Controls.cpp
  Effects.cpp InputEvent.cpp InputScript.cpp JsonFile.cpp KeyboardFocus.cpp KuvoMusicScene.cpp Localization.cpp MpegStream.cpp
  MusicPermission.cpp Physics2D.cpp PlayerPrefs.cpp PluginBridge.cpp Prefab.cpp PromptPlacement.cpp
  ResultTiming.cpp SceneManager.cpp SkeletonGraphic.cpp SpectrumBatchSse2.cpp UI.cpp WindowDrops.cpp)

function(kuvo_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kuvo_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once at the end of the root CMakeLists.txt, when every target exists.
function(kuvo_apply_unity_exclusions)
  if(NOT KUVO_UNITY_BUILD)
    return()
  endif()
  if(TARGET kuvo)
    if(NOT KUVO_HAVE_LLD)
      message(WARNING "without lld the kuvo launcher of a unity build loads every library of the game")
    endif()
    target_link_options(kuvo PRIVATE -Wl,--gc-sections)
  endif()
  kuvo_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(separate "")
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      cmake_path(GET path FILENAME name)
      if(name IN_LIST KUVO_UNITY_SEPARATE)
        list(APPEND separate ${path})
      elseif(EXISTS ${path})
        file(STRINGS ${path} implementation REGEX "^#define STB_[A-Z_]*IMPLEMENTATION" LIMIT_COUNT 1)
        if(implementation)
          list(APPEND separate ${path})
        endif()
      endif()
    endforeach()
    if(separate)
      set_source_files_properties(${separate} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
