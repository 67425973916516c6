# Debian packages through CPack (`cpack -G DEB` in a configured tree; scripts/package does it all):
# ringfire (the game), ringfire-relay and ringfire-accounts, one per install component
# (cmake/install.cmake). Library dependencies come from dpkg-shlibdeps; what the programs need
# beyond their libraries is listed here.
set(RF_PACKAGE_MAINTAINER "Ringfire maintainers <maintainers@users.noreply.c-seed-f0447088.example>"
    CACHE STRING "the packages' Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ringfire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${RF_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL game relay accounts)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RF_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE ringfire)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME ringfire)
# "games" holds its executable in /usr/games, which a tree configured with RF_GAME_BINDIR=games makes.
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The interface's faces: Chinese and Latin, and Thai (platform/render/render_settings.h).
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-thai-tlwg")
# xdg-open: the rate button's store page; the servers: to host a game of one's own.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "ringfire-relay, ringfire-accounts")
set(CPACK_COMPONENT_GAME_DESCRIPTION "top-down 2D multiplayer arena shooter
Steer an avatar over a square arena, break boxes for box points, spend them
on hero units that stand on rings round the avatar and fire, and fight other
players and bots in rooms of up to eight. Around the arena: a ten-level
ladder, a lobby with a hero shop, accounts, an in-match scoreboard and a 3D
dice board. Plays in a window (SDL2 and OpenGL 3.3) or headless.
.
This package holds the game, its content and ringfire-netsim, a UDP proxy
that puts delay, jitter and loss between the game and a relay.")

set(CPACK_DEBIAN_RELAY_PACKAGE_NAME ringfire-relay)
set(CPACK_DEBIAN_RELAY_PACKAGE_SECTION net)
# A region of several relays keeps its directory in Redis (--redis).
set(CPACK_DEBIAN_RELAY_PACKAGE_SUGGESTS "redis-server")
set(CPACK_DEBIAN_RELAY_PACKAGE_CONTROL_EXTRA
    "${CMAKE_BINARY_DIR}/packaging/ringfire-relay/postinst;${CMAKE_BINARY_DIR}/packaging/ringfire-relay/postrm")
set(CPACK_COMPONENT_RELAY_DESCRIPTION "room relay for the Ringfire arena shooter
The UDP (ENet) room server of Ringfire: it owns the truth about rooms,
players, the master client and networked objects, hardened against hostile
peers, with a Prometheus metrics page. Several relays can form one region on
a shared Redis.")

set(CPACK_DEBIAN_ACCOUNTS_PACKAGE_NAME ringfire-accounts)
set(CPACK_DEBIAN_ACCOUNTS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_ACCOUNTS_PACKAGE_CONTROL_EXTRA
    "${CMAKE_BINARY_DIR}/packaging/ringfire-accounts/postinst;${CMAKE_BINARY_DIR}/packaging/ringfire-accounts/postrm")
set(CPACK_COMPONENT_ACCOUNTS_DESCRIPTION "account service for the Ringfire arena shooter
The HTTP and JSON service that keeps Ringfire's accounts, sessions and the
players' gold and heroes in one SQLite file, with password resets by mail
and a Prometheus metrics page. Meant to run behind a TLS-terminating proxy.")

include(CPack)
