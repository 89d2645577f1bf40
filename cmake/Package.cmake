# The Debian package: `cpack -G DEB` in a build folder (or scripts/package.sh)
# turns what `cmake --install` puts in a prefix into kuvo_<version>_<arch>.deb,
# laid out for /usr. Debian wants its documents compressed without a time
# stamp (gzip -n), so the manual pages and the changelog are packed here.
set(KUVO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KUVO_PACKED_DOCS ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${KUVO_PACKED_DOCS})
set(KUVO_GZIPPED)
foreach(doc kuvo.6 kuvo-game.6 changelog)
  add_custom_command(OUTPUT ${KUVO_PACKED_DOCS}/${doc}.gz
    COMMAND sh -c "gzip -9nc '${KUVO_PACKAGING_DIR}/${doc}' > '${KUVO_PACKED_DOCS}/${doc}.gz'"
    DEPENDS ${KUVO_PACKAGING_DIR}/${doc} VERBATIM)
  list(APPEND KUVO_GZIPPED ${KUVO_PACKED_DOCS}/${doc}.gz)
endforeach()
add_custom_target(kuvo_packed_docs ALL DEPENDS ${KUVO_GZIPPED})

install(FILES ${KUVO_PACKED_DOCS}/kuvo.6.gz ${KUVO_PACKED_DOCS}/kuvo-game.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${KUVO_PACKAGING_DIR}/kuvo.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME io.kuvo.Kuvo.metainfo.xml)
install(FILES ${KUVO_PACKAGING_DIR}/copyright ${KUVO_PACKED_DOCS}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kuvo)
set(CPACK_PACKAGE_VENDOR "The Kuvo developers")
set(CPACK_PACKAGE_CONTACT "Kuvo developers <developers@kuvo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rhythm and dance game for your own music")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kuvo.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font is found by path at run time, and Mesa's drivers are loaded by
# libGL, so neither shows up in the binaries' library needs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libgl1-mesa-dri")
# CPack puts the summary on the first line and a space before every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A dancer runs along a track in time with a song; every beat becomes a figure
that asks for a tap or a swipe. Hits climb a ladder of dancer states, misses
cost lives, and a finished song earns a grade from S to E.
.
Songs are built in, or imported from the player's music folder and analysed
on their first play. Play with the mouse, a touch screen or the keyboard.")
# Debian keeps games in /usr/games; the game still finds its data one folder
# above its executable, in /usr/share/kuvo.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageGamesDir.cmake)
include(CPack)
