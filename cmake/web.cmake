# The browser build (emcmake): the engine, the game, the content, the headless renderer and the GL
# renderer on the page's canvas, playing offline. The libraries come from scripts/build-web
# (RF_WEB_DEPS); what has no browser back end yet (the F3 overlay, the libcurl account client) is
# left out, and platform/web/ stands in behind the same interfaces: the canvas, sound through
# emscripten's OpenAL (Web Audio), the account client on the browser's fetch.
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
# The page downloads its fonts: the system's two, cut to the characters the game can show
# (tools/subset_fonts.py), packed with the content under /fonts.
set(RF_WEB_FONTS ${CMAKE_BINARY_DIR}/fonts)
add_compile_definitions(RF_CJK_FONT="/fonts/cjk.ttf" RF_THAI_FONT="/fonts/thai.ttf")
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
  platform/sound/sound_system.cpp platform/sound/streamed_audio_output.cpp platform/web/openal_audio_output.cpp)
target_link_libraries(rf_sound PUBLIC rf_engine PRIVATE -lopenal)

add_library(rf_game_setup STATIC app/game_setup.cpp app/template_check.cpp app/ui_language.cpp app/net_report.cpp)
target_link_libraries(rf_game_setup PUBLIC rf_engine rf_data rf_physics rf_room rf_lobby rf_arena rf_dice rf_backend
  rf_ads rf_device)
# The canvas: the desktop window's GL renderer on WebGL 2 (platform/window/gl_api.h picks the API)
# behind the browser's window (platform/web/web_window.h).
set(gl_dir ${CMAKE_SOURCE_DIR}/platform/window)
add_library(rf_web_window STATIC ${gl_dir}/ui_scale.cpp ${gl_dir}/frame_steps.cpp ${gl_dir}/atlas_packer.cpp
  ${gl_dir}/gl_program.cpp ${gl_dir}/gl_shader.cpp ${gl_dir}/sprite_textures.cpp ${gl_dir}/glyph_atlas.cpp
  ${gl_dir}/gl_instanced.cpp ${gl_dir}/gl_solids.cpp ${gl_dir}/gl_outline.cpp ${gl_dir}/render_targets.cpp
  ${gl_dir}/gl_renderer.cpp ${gl_dir}/frame_png.cpp platform/web/web_window.cpp platform/web/web_client.cpp)
target_include_directories(rf_web_window PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(rf_web_window PUBLIC rf_render_headless)
add_executable(ringfire app/main.cpp app/app_options.cpp app/ui_script.cpp app/frame_report.cpp app/game_app.cpp
  app/autopilot.cpp app/app_sound.cpp app/game_input_names.cpp app/web_front.cpp app/web_parts.cpp)
target_link_libraries(ringfire PRIVATE rf_game_setup rf_render_headless rf_web_window rf_sound rf_cli rf_content_dir)
# The content and the fonts are packed once into ringfire.data, mounted at /content and /fonts;
# the page (index.html) turns its query into the command line. Left out: the window icon (the
# page's icon is its own) and anything not content proper (editor leftovers, notes).
file(GLOB_RECURSE web_content CONFIGURE_DEPENDS ${RINGFIRE_CONTENT_DIR}/*)
# The fonts are cut again when the content or the game's code changes; an unchanged result keeps
# its files' times, so the page is packed again only for a real change.
file(GLOB_RECURSE web_font_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/app/*pp
  ${CMAKE_SOURCE_DIR}/arena/*.h ${CMAKE_SOURCE_DIR}/arena/*pp ${CMAKE_SOURCE_DIR}/lobby/*.h
  ${CMAKE_SOURCE_DIR}/lobby/*pp ${CMAKE_SOURCE_DIR}/dice/*.h ${CMAKE_SOURCE_DIR}/dice/*pp ${CMAKE_SOURCE_DIR}/ads/*.h
  ${CMAKE_SOURCE_DIR}/ads/*pp ${CMAKE_SOURCE_DIR}/data/*.h ${CMAKE_SOURCE_DIR}/data/*pp
  ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/*pp)
add_custom_command(OUTPUT ${RF_WEB_FONTS}/subset.stamp
  BYPRODUCTS ${RF_WEB_FONTS}/cjk.ttf ${RF_WEB_FONTS}/thai.ttf
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/subset_fonts.py --root ${CMAKE_SOURCE_DIR} --out ${RF_WEB_FONTS}
  COMMAND ${CMAKE_COMMAND} -E touch ${RF_WEB_FONTS}/subset.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/subset_fonts.py ${web_content} ${web_font_sources}
  COMMENT "Fonts cut to the game's characters")
add_custom_target(rf_web_fonts DEPENDS ${RF_WEB_FONTS}/subset.stamp)
add_dependencies(ringfire rf_web_fonts)
set(web_pack "--preload-file=${RINGFIRE_CONTENT_DIR}@/content" "--preload-file=${RF_WEB_FONTS}/cjk.ttf@/fonts/cjk.ttf"
  "--preload-file=${RF_WEB_FONTS}/thai.ttf@/fonts/thai.ttf" "--exclude-file=*/sprites/app_icon.png"
  "--exclude-file=*.md" "--exclude-file=*~" "--exclude-file=*.swp")
target_link_options(ringfire PRIVATE -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sINVOKE_RUN=0 "-sEXPORTED_RUNTIME_METHODS=['callMain','FS']" -sFORCE_FILESYSTEM=1 ${web_pack})
set_property(TARGET ringfire APPEND PROPERTY LINK_DEPENDS ${web_content} ${RF_WEB_FONTS}/cjk.ttf ${RF_WEB_FONTS}/thai.ttf)
set_target_properties(ringfire PROPERTIES SUFFIX ".js")
set_property(TARGET ringfire APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/index.html)
add_custom_target(ringfire_web ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/platform/web/index.html ${CMAKE_BINARY_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:ringfire>/ringfire.js $<TARGET_FILE_DIR:ringfire>/ringfire.wasm
    $<TARGET_FILE_DIR:ringfire>/ringfire.data ${CMAKE_BINARY_DIR}/
  DEPENDS ringfire ${CMAKE_SOURCE_DIR}/platform/web/index.html)
# The files served compressed: each beside its .gz and .br, made once here at the highest levels
# so that the server (scripts/serve-web, or any server with static precompressed files) only
# picks one. -n keeps the name and time out of the .gz, so an unchanged file compresses the same.
set(web_served index.html ringfire.js ringfire.wasm ringfire.data)
set(web_compressed)
foreach(f ${web_served})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${f}.gz ${CMAKE_BINARY_DIR}/${f}.br
    COMMAND gzip -9 -n -k -f ${CMAKE_BINARY_DIR}/${f}
    COMMAND brotli -q 11 -k -f ${CMAKE_BINARY_DIR}/${f}
    DEPENDS ${CMAKE_BINARY_DIR}/${f})
  list(APPEND web_compressed ${CMAKE_BINARY_DIR}/${f}.gz ${CMAKE_BINARY_DIR}/${f}.br)
endforeach()
add_custom_target(ringfire_web_compressed ALL DEPENDS ${web_compressed})
add_dependencies(ringfire_web_compressed ringfire_web)
# The browser's audio output on a page of its own, for tests/web/audio_check.sh (not served with
# the game: it stays in bin/).
add_executable(audio_probe ${CMAKE_SOURCE_DIR}/tests/web/audio_probe.cpp)
target_link_libraries(audio_probe PRIVATE rf_sound)
target_include_directories(audio_probe PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(audio_probe PROPERTIES SUFFIX ".js")
add_custom_command(TARGET audio_probe POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
  ${CMAKE_SOURCE_DIR}/tests/web/audio_probe.html $<TARGET_FILE_DIR:audio_probe>/audio_probe.html)
add_dependencies(ringfire_web audio_probe)

# The canvas under a full arena (bench/window/web_bench.cpp), on demand: its page is bench.html.
add_executable(web_bench EXCLUDE_FROM_ALL bench/window/web_bench.cpp)
target_link_libraries(web_bench PRIVATE rf_game_setup rf_web_window)
target_link_options(web_bench PRIVATE -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2 -sFORCE_FILESYSTEM=1 ${web_pack})
add_dependencies(web_bench rf_web_fonts)
set_target_properties(web_bench PROPERTIES SUFFIX ".js")
add_custom_command(TARGET web_bench POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/platform/web/bench.html ${CMAKE_BINARY_DIR}/bench.html
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:web_bench>/web_bench.js $<TARGET_FILE_DIR:web_bench>/web_bench.wasm
    $<TARGET_FILE_DIR:web_bench>/web_bench.data ${CMAKE_BINARY_DIR}/)

# The browser's input: DOM events (platform/web/html5_input) through the desktop's own WindowInput,
# so keys, the mouse, the UI controls and the touch sticks work the same in both.
add_library(rf_web_input STATIC platform/window/input_queue.cpp platform/window/window_input.cpp
  platform/window/key_map.cpp platform/window/touch_sticks.cpp platform/web/html5_input.cpp)
target_include_directories(rf_web_input PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(rf_web_input PUBLIC rf_web_window rf_render_headless rf_engine)
target_link_libraries(ringfire PRIVATE rf_web_input)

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
