# What `cmake --install` puts where (GNU layout under CMAKE_INSTALL_PREFIX), in three components,
# one per Debian package (cmake/package.cmake):
#   game      bin/ringfire (RF_GAME_BINDIR), bin/ringfire-netsim, share/ringfire/ (the content folder: layers,
#             scenes, templates, sprites, sounds, texts), the desktop entry, icons and metainfo
#   relay     bin/ringfire-relay, share/ringfire-relay/calls.json (the game's remote calls it enforces)
#   accounts  bin/ringfire-accounts
# Each package has its copyright and changelog under share/doc/<package>/. The fonts are Debian's
# (fonts-wqy-microhei, fonts-thai-tlwg), read where that package puts them, so none is copied.
# The executables find share/ringfire from their own folder (platform/cli/content_dir.h).
set(RF_APP_ID io.ringfire.Ringfire)
# Debian keeps games in /usr/games (policy 11.11): scripts/package sets RF_GAME_BINDIR=games. Either
# way the game finds share/ringfire as ../share/ringfire, the servers' path from bin/.
set(RF_GAME_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "where the game's executable is installed, under the prefix")
file(RELATIVE_PATH rf_game_content ${CMAKE_INSTALL_PREFIX}/${RF_GAME_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/ringfire)
if(NOT rf_game_content STREQUAL RF_CONTENT_FROM_BIN)
  message(FATAL_ERROR "RF_GAME_BINDIR=${RF_GAME_BINDIR} must sit as deep as ${CMAKE_INSTALL_BINDIR}: the game looks "
                      "for ${RF_CONTENT_FROM_BIN}, which from there is ${rf_game_content}")
endif()
set(RF_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

function(rf_install_program target component folder)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${folder} COMPONENT ${component})
  endif()
endfunction()
rf_install_program(ringfire game ${RF_GAME_BINDIR})
rf_install_program(ringfire-netsim game ${CMAKE_INSTALL_BINDIR})
rf_install_program(ringfire-relay relay ${CMAKE_INSTALL_BINDIR})
rf_install_program(ringfire-accounts accounts ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${RINGFIRE_CONTENT_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ringfire COMPONENT game)
# The relay's own copy, so a host that runs only the relay needs no game package.
install(FILES ${RINGFIRE_CONTENT_DIR}/net/calls.json DESTINATION ${CMAKE_INSTALL_DATADIR}/ringfire-relay COMPONENT relay)

install(FILES ${RF_PACKAGING}/${RF_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
# The store listing. AppStream takes screenshots by URL only: RF_SCREENSHOT_BASE_URL is where the
# README's pictures (docs/screenshots/*.png) are published.
set(RF_SCREENSHOT_BASE_URL "https://ringfire.example/screenshots" CACHE STRING
    "where docs/screenshots/*.png are served, for the AppStream metainfo")
configure_file(${RF_PACKAGING}/${RF_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/${RF_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${RF_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT game)
file(GLOB rf_icon_sizes LIST_DIRECTORIES true RELATIVE ${RF_PACKAGING}/icons ${RF_PACKAGING}/icons/*)
foreach(size ${rf_icon_sizes})
  install(DIRECTORY ${RF_PACKAGING}/icons/${size}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          COMPONENT game)
endforeach()

# Debian wants the changelog compressed without a time stamp (gzip -n), so builds are reproducible.
set(rf_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -n -9 -c ${RF_PACKAGING}/debian/changelog OUTPUT_FILE ${rf_changelog} RESULT_VARIABLE rf_gzip)
if(NOT rf_gzip EQUAL 0)
  message(FATAL_ERROR "cannot compress packaging/debian/changelog: gzip exited ${rf_gzip}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RF_PACKAGING}/debian/changelog)
foreach(pair game:ringfire relay:ringfire-relay accounts:ringfire-accounts)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${RF_PACKAGING}/debian/copyright ${rf_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
