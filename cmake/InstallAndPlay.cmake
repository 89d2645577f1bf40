# Installs the build into a fresh prefix and plays the tutorial and one song
# headless from there, outside the build and source trees: what a packager
# ships must run on its own.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P InstallAndPlay.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
foreach(f bin/kuvo bin/kuvo-game share/kuvo/content/Scenes/GameScene.scene.json share/kuvo/generated/package/Base
          share/applications/kuvo.desktop share/icons/hicolor/256x256/apps/kuvo.png)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()
set(data ${PREFIX}/player-data)
foreach(run "--song;1;--autoplay" "--tutorial")
  execute_process(COMMAND ${PREFIX}/bin/kuvo --headless --data-dir ${data} ${run}
    WORKING_DIRECTORY /
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE log TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "(grade=S|tutorial: finished)")
    message(FATAL_ERROR "the installed game did not play (${run}): exit ${rc}\n${out}\n${log}")
  endif()
  message(STATUS "${out}")
endforeach()
file(REMOVE_RECURSE ${PREFIX})
