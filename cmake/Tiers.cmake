# Tiers: the layers of the code as static libraries that only reach down, with
# an include check that makes a wrong include fail the build.
#
#   kuvo_tier(<target>
#             FOLDERS <folder>...      folders relative to the repo root; the .cpp
#                                      files under them (found again when files
#                                      come and go) make the library
#             [FILES <file>...]        single files of the tier that sit outside
#                                      those folders (relative to the repo root)
#             [INCLUDE_BASE <folder>]  the folder the tier's headers are included
#                                      from: the repo root by default
#                                      ("engine/core/Log.h"), src for the game
#                                      ("frontend/Tip.h")
#             [ALLOWS <tier>...]       the lower tiers (or tier groups) it builds
#                                      on: linked PUBLIC, and its files may
#                                      include their headers and those of every
#                                      tier they allow in turn
#             [PUBLIC_LIBS <lib>...]   other libraries, linked PUBLIC
#             [PRIVATE_LIBS <lib>...]) and PRIVATE
#
#   kuvo_tier_group(<target> TIERS <tier>...)
#       an INTERFACE library linking the tiers; ALLOWS may name it, which
#       reaches all of them.
#
# Before a tier's objects compile, cmake/CheckTierIncludes.cmake reads every
# header and source of the tier; an include of a header that belongs to a
# tier it cannot reach, or one that climbs out with "../", stops the build
# with the file, the line and the include. Headers of no tier (the system's,
# third-party ones) are not ruled. Tiers are declared bottom up (ALLOWS names
# tiers declared before), and the folders of two tiers never nest.
include_guard(GLOBAL)

set(KUVO_TIER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckTierIncludes.cmake)
set(KUVO_TIER_DATA_DIR ${CMAKE_BINARY_DIR}/tiers)

function(kuvo_tier target)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "INCLUDE_BASE" "FOLDERS;FILES;ALLOWS;PUBLIC_LIBS;PRIVATE_LIBS")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kuvo_tier(${target}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_FOLDERS AND NOT T_FILES)
    message(FATAL_ERROR "kuvo_tier(${target}): a tier needs FOLDERS or FILES")
  endif()
  set(root ${CMAKE_SOURCE_DIR})
  if(NOT DEFINED T_INCLUDE_BASE OR T_INCLUDE_BASE STREQUAL "")
    set(T_INCLUDE_BASE .)
  endif()

  set(code_globs "")
  set(checked_globs "")
  foreach(folder ${T_FOLDERS})
    if(NOT IS_DIRECTORY ${root}/${folder})
      message(FATAL_ERROR "kuvo_tier(${target}): ${folder} is not a folder of the repo")
    endif()
    list(APPEND code_globs ${root}/${folder}/*.cpp ${root}/${folder}/*.cc)
    foreach(ext h hpp cpp cc)
      list(APPEND checked_globs ${root}/${folder}/*.${ext})
    endforeach()
  endforeach()
  set(sources "")
  set(checked "")
  if(T_FOLDERS)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${code_globs})
    file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${checked_globs})
  endif()
  foreach(f ${T_FILES})
    if(NOT EXISTS ${root}/${f})
      message(FATAL_ERROR "kuvo_tier(${target}): ${f} is not a file of the repo")
    endif()
    list(APPEND checked ${root}/${f})
    if(f MATCHES "\\.(cpp|cc)$")
      list(APPEND sources ${root}/${f})
    endif()
  endforeach()

  # What the tier may include: itself and, transitively, what it allows.
  _kuvo_tier_set_reach(${target} "kuvo_tier(${target}): ALLOWS" ${target} ${T_ALLOWS})

  # How the tier's headers are spelt in an include: a folder as "prefix/",
  # a single file as its whole path, both from the include base.
  set(owned "")
  foreach(folder ${T_FOLDERS})
    file(RELATIVE_PATH spelt ${root}/${T_INCLUDE_BASE} ${root}/${folder})
    if(spelt STREQUAL "" OR spelt MATCHES "^\\.\\.")
      message(FATAL_ERROR "kuvo_tier(${target}): ${folder} must lie below its INCLUDE_BASE ${T_INCLUDE_BASE}")
    endif()
    list(APPEND owned "${spelt}/>${target}")
  endforeach()
  foreach(f ${T_FILES})
    file(RELATIVE_PATH spelt ${root}/${T_INCLUDE_BASE} ${root}/${f})
    list(APPEND owned "${spelt}>${target}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KUVO_TIER_OWNERS ${owned})
  set_property(GLOBAL APPEND PROPERTY KUVO_TIERS ${target})
  set_property(GLOBAL PROPERTY KUVO_TIER_FOLDERS_${target} ${T_FOLDERS})
  set_property(GLOBAL PROPERTY KUVO_TIER_FILES_${target} ${T_FILES})

  set(data ${KUVO_TIER_DATA_DIR}/${target}.cmake)
  set(stamp ${KUVO_TIER_DATA_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTIER_DATA=${data} -P ${KUVO_TIER_CHECK_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${checked} ${data} ${KUVO_TIER_CHECK_SCRIPT}
    COMMENT "Checking the includes of tier ${target}"
    VERBATIM)
  if(sources)
    add_library(${target} STATIC ${sources} ${stamp})
    target_link_libraries(${target} PUBLIC ${T_ALLOWS} ${T_PUBLIC_LIBS} PRIVATE ${T_PRIVATE_LIBS})
  else()
    # Headers only: nothing to archive, but the check still runs in every build.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${T_ALLOWS} ${T_PUBLIC_LIBS})
    add_custom_target(${target}_includes ALL DEPENDS ${stamp})
  endif()

  # Which tier owns a header is known once every tier is declared: the data
  # the checks read is written at the end of the configure step.
  get_property(scheduled GLOBAL PROPERTY KUVO_TIERS_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY KUVO_TIERS_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kuvo_tiers_write_data)
  endif()
endfunction()

# Records the reach of `target`: `own` (itself, or nothing for a group) and
# the reach of every tier in ARGN, each of which must be declared already.
function(_kuvo_tier_set_reach target who own)
  set(reach ${own})
  foreach(lower ${ARGN})
    get_property(known GLOBAL PROPERTY KUVO_TIER_REACH_${lower} SET)
    if(NOT known)
      message(FATAL_ERROR "${who} ${lower}, which is not a tier declared before it")
    endif()
    get_property(lower_reach GLOBAL PROPERTY KUVO_TIER_REACH_${lower})
    list(APPEND reach ${lower_reach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY KUVO_TIER_REACH_${target} ${reach})
endfunction()

function(kuvo_tier_group target)
  cmake_parse_arguments(PARSE_ARGV 1 G "" "" "TIERS")
  if(G_UNPARSED_ARGUMENTS OR NOT G_TIERS)
    message(FATAL_ERROR "kuvo_tier_group(${target} TIERS <tier>...)")
  endif()
  _kuvo_tier_set_reach(${target} "kuvo_tier_group(${target}):" "" ${G_TIERS})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${G_TIERS})
endfunction()

function(_kuvo_tiers_write_data)
  get_property(tiers GLOBAL PROPERTY KUVO_TIERS)
  get_property(owners GLOBAL PROPERTY KUVO_TIER_OWNERS)
  # Nested folders would make a header belong to two tiers.
  foreach(a ${owners})
    string(REGEX REPLACE ">.*" "" pa "${a}")
    foreach(b ${owners})
      string(REGEX REPLACE ">.*" "" pb "${b}")
      if(NOT a STREQUAL b AND pa MATCHES "/$")
        string(FIND "${pb}" "${pa}" at)
        if(at EQUAL 0)
          message(FATAL_ERROR "tiers: ${b} lies inside ${a}; the folders of two tiers must not nest")
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(tier ${tiers})
    get_property(reach GLOBAL PROPERTY KUVO_TIER_REACH_${tier})
    get_property(folders GLOBAL PROPERTY KUVO_TIER_FOLDERS_${tier})
    get_property(files GLOBAL PROPERTY KUVO_TIER_FILES_${tier})
    set(text "set(TIER_NAME ${tier})\nset(TIER_ROOT \"${CMAKE_SOURCE_DIR}\")\n")
    string(APPEND text "set(TIER_FOLDERS \"${folders}\")\nset(TIER_FILES \"${files}\")\n")
    string(APPEND text "set(TIER_REACH \"${reach}\")\nset(TIER_OWNERS \"${owners}\")\n")
    # Rewritten only when it changes, so a configure step alone re-runs no check.
    file(WRITE ${KUVO_TIER_DATA_DIR}/${tier}.cmake.new "${text}")
    file(COPY_FILE ${KUVO_TIER_DATA_DIR}/${tier}.cmake.new ${KUVO_TIER_DATA_DIR}/${tier}.cmake ONLY_IF_DIFFERENT)
    file(REMOVE ${KUVO_TIER_DATA_DIR}/${tier}.cmake.new)
  endforeach()
endfunction()
