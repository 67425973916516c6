# The one version of the build: project(VERSION) in the top CMakeLists.txt, written into a generated
# header that every executable's --version reads (rf_version). The game's relay-visible version
# ("verRelay" in content/resources/GameSetting.json) is "ringfire-" followed by it; a test holds them
# together.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/ringfire/version.h @ONLY)
add_library(rf_version INTERFACE)
target_include_directories(rf_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
