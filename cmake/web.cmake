# The browser build (emcmake): the engine, the game, the content and the headless renderer, playing
# offline. The libraries come from scripts/build-web (RF_WEB_DEPS); what has no browser back end yet
# (the SDL window and sound device, the F3 overlay, the libcurl account client) is left out, and
# platform/web/ stands in behind the same interfaces: no window, silence, no account service.
set(RF_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps" CACHE PATH "libraries built by scripts/build-web")
set(web_inc ${RF_WEB_DEPS}/include)
set(web_lib ${RF_WEB_DEPS}/lib)
foreach(header_only nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${header_only} INTERFACE IMPORTED)
  target_include_directories(${header_only} SYSTEM INTERFACE ${web_inc})
endforeach()
foreach(pair "SQLite::SQLite3=sqlite3" "box2d::box2d=box2d" "PkgConfig::ENET=enet")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 target)
  list(GET pair 1 lib)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${web_lib}/lib${lib}.a)
  target_include_directories(${target} SYSTEM INTERFACE ${web_inc})
endforeach()
# FindBullet takes these as found; the dice board uses no soft bodies, so LinearMath stands in there.
set(BULLET_INCLUDE_DIR ${web_inc}/bullet CACHE PATH "")
set(BULLET_DYNAMICS_LIBRARY ${web_lib}/libBulletDynamics.a CACHE FILEPATH "")
set(BULLET_COLLISION_LIBRARY ${web_lib}/libBulletCollision.a CACHE FILEPATH "")
set(BULLET_MATH_LIBRARY ${web_lib}/libLinearMath.a CACHE FILEPATH "")
set(BULLET_SOFTBODY_LIBRARY ${web_lib}/libLinearMath.a CACHE FILEPATH "")
# Debian's libstb carries the stb implementations; here they are compiled once.
add_library(stb STATIC ${CMAKE_SOURCE_DIR}/platform/web/stb_parts.c)
target_include_directories(stb SYSTEM PUBLIC ${web_inc})

include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/platform/web/include)
add_compile_options(-Wno-deprecated-experimental-coroutine)
set(RINGFIRE_CONTENT_DIR ${CMAKE_SOURCE_DIR}/content)
add_compile_definitions(RINGFIRE_SOURCE_CONTENT="/content")
foreach(dir platform/cli platform/engine platform/physics platform/roomlogic platform/room platform/ads
    platform/render platform/device data arena lobby dice ads)
  add_subdirectory(${dir})
endforeach()
target_compile_options(rf_device PRIVATE "SHELL:-include ${CMAKE_SOURCE_DIR}/platform/web/posix_compat.h")
target_sources(rf_device PRIVATE ${CMAKE_SOURCE_DIR}/platform/web/no_processes.c)

add_library(rf_backend STATIC platform/backend/account_service.cpp platform/backend/headless_account_service.cpp
  platform/backend/session_file.cpp platform/backend/http_account_service.cpp platform/web/fetch_transport.cpp)
target_include_directories(rf_backend PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(rf_backend PRIVATE nlohmann_json::nlohmann_json rf_files)

add_library(rf_sound STATIC platform/sound/wav_file.cpp platform/sound/mixer.cpp platform/sound/clip_cache.cpp
  platform/sound/sound_system.cpp platform/web/silent_audio_output.cpp)
target_link_libraries(rf_sound PUBLIC rf_engine)

add_library(rf_game_setup STATIC app/game_setup.cpp app/template_check.cpp app/ui_language.cpp app/net_report.cpp)
target_link_libraries(rf_game_setup PUBLIC rf_engine rf_data rf_physics rf_room rf_lobby rf_arena rf_dice rf_backend
  rf_ads rf_device)
add_executable(ringfire app/main.cpp app/app_options.cpp app/ui_script.cpp app/frame_report.cpp app/game_app.cpp
  app/autopilot.cpp app/app_sound.cpp app/game_input_names.cpp app/no_window_front.cpp)
target_link_libraries(ringfire PRIVATE rf_game_setup rf_render_headless rf_sound rf_cli rf_content_dir)
# The content is packed once into ringfire.data and mounted at /content; the page (index.html)
# turns its query into the command line.
target_link_options(ringfire PRIVATE -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=['callMain','FS']" -sFORCE_FILESYSTEM=1
  "--preload-file=${RINGFIRE_CONTENT_DIR}@/content")
set_target_properties(ringfire PROPERTIES SUFFIX ".js")
set_property(TARGET ringfire APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/index.html)
add_custom_target(ringfire_web ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/platform/web/index.html ${CMAKE_BINARY_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ringfire>/ringfire.js $<TARGET_FILE_DIR:ringfire>/ringfire.wasm
    $<TARGET_FILE_DIR:ringfire>/ringfire.data ${CMAKE_BINARY_DIR}/
  DEPENDS ringfire ${CMAKE_SOURCE_DIR}/platform/web/index.html)

# The browser's own parts (platform/web/browser_parts.h): the profile kept in IndexedDB (IDBFS, with
# the page's half in profile_store.js), store pages in a new tab. The account client is the desktop's
# on the browser's fetch (platform/web/fetch_transport.cpp, in rf_backend above), not the libcurl one.
add_library(rf_web_parts STATIC platform/web/browser_profile.cpp platform/web/storage_notice.cpp
  platform/web/browser_url_opener.cpp platform/web/browser_parts.cpp)
target_include_directories(rf_web_parts PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(rf_web_parts PUBLIC rf_engine rf_device)
target_link_libraries(ringfire PRIVATE rf_web_parts)
target_link_options(ringfire PRIVATE -lidbfs.js -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0
  "--pre-js=${CMAKE_SOURCE_DIR}/platform/web/profile_store.js")
set_property(TARGET ringfire APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/profile_store.js)

# The account client alone on a page, for tests/web/accounts_fetch.sh: fetch and CORS in a browser.
add_executable(fetch_accounts_check ${CMAKE_SOURCE_DIR}/tests/web/fetch_accounts_check.cpp)
target_link_libraries(fetch_accounts_check PRIVATE rf_backend)
target_link_options(fetch_accounts_check PRIVATE -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0 -sALLOW_MEMORY_GROWTH=1)
set_target_properties(fetch_accounts_check PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/checks)
add_dependencies(ringfire_web fetch_accounts_check)
