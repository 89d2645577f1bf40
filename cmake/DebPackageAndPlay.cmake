# Packs the build as a Debian package, installs it into a scratch root and plays
# the tutorial and one song headless from there; the package's desktop entry and
# AppStream file must validate, and lintian must find no error.
#   cmake -DBUILD_DIR=<build> -DSCRATCH=<empty folder> -P DebPackageAndPlay.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}/pack
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB debs ${SCRATCH}/pack/kuvo_*.deb)
if(NOT rc EQUAL 0 OR NOT debs)
  message(FATAL_ERROR "cpack failed (${rc}): ${out}\n${err}")
endif()
list(GET debs 0 deb)
set(root ${SCRATCH}/root)
# dpkg installs into a root of its own with an empty package database; the
# libraries the package depends on are this machine's, so dependencies are not
# looked up in that database.
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
execute_process(COMMAND dpkg --root=${root} --log=/dev/null --force-depends --force-not-root
                        --force-script-chrootless -i ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg -i failed (${rc}): ${out}${err}")
endif()
foreach(f usr/games/kuvo usr/games/kuvo-game usr/share/kuvo/content/Scenes/GameScene.scene.json
          usr/share/kuvo/generated/package/Base usr/share/applications/kuvo.desktop
          usr/share/icons/hicolor/256x256/apps/kuvo.png usr/share/metainfo/io.kuvo.Kuvo.metainfo.xml
          usr/share/man/man6/kuvo.6.gz usr/share/doc/kuvo/copyright)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "the package lacks /${f}")
  endif()
endforeach()

foreach(check "desktop-file-validate;${root}/usr/share/applications/kuvo.desktop"
              "appstreamcli;validate;--no-net;${root}/usr/share/metainfo/io.kuvo.Kuvo.metainfo.xml")
  execute_process(COMMAND ${check} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${check} failed: ${out}${err}")
  endif()
endforeach()
execute_process(COMMAND lintian --no-cfg --suppress-tags-from-file ${SOURCE_DIR}/packaging/lintian-accepted ${deb}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc MATCHES "^[0-9]+$")
  message(FATAL_ERROR "lintian did not run: ${rc} ${err}")
endif()
if(out MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian found errors or warnings:\n${out}${err}")
endif()
message(STATUS "lintian: ${out}")

set(data ${SCRATCH}/player-data)
foreach(run "--song;1;--autoplay" "--tutorial")
  execute_process(COMMAND ${root}/usr/games/kuvo --headless --data-dir ${data} ${run}
    WORKING_DIRECTORY /
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE log TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "(grade=S|tutorial: finished)")
    message(FATAL_ERROR "the packaged game did not play (${run}): exit ${rc}\n${out}\n${log}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
