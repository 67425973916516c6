# The whole scene flow in the executable, offline, driven by the autopilot: the start screen, the
# lobby, a match played to its end, the loading screen, the lobby again, a match left through the
# exit button, and the lobby once more.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_start --autopilot --seconds 300 --seed 3
                        --report ${WORK}/loop.json --profile ${WORK}/profile
                RESULT_VARIABLE rc TIMEOUT 240)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}")
endif()
file(READ ${WORK}/loop.json report)
string(JSON count LENGTH ${report} scenes)
set(scenes "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON s GET ${report} scenes ${i})
  list(APPEND scenes ${s})
endforeach()
list(JOIN scenes " " shown)
# Every match ends in the loading screen or the lobby; each loading screen leads to the lobby.
if(NOT shown MATCHES "^room_start room_name room_game room_loading room_name room_game room_name room_game")
  message(FATAL_ERROR "the flow did not loop start, lobby, game, loading, lobby, game, lobby, game: ${shown}")
endif()
string(REGEX MATCHALL "room_game" games "${shown}")
list(LENGTH games game_count)
if(game_count LESS 3 OR shown MATCHES "room_game room_game|room_loading room_game|room_loading room_loading")
  message(FATAL_ERROR "unexpected scene sequence: ${shown}")
endif()
# Gold is only spent on heroes: what is left plus the shop prices of the heroes bought beyond the
# six a fresh profile owns is at least the first run's 700.
string(JSON gold GET ${report} prefs gold)
file(READ ${CMAKE_CURRENT_LIST_DIR}/../../content/resources/GameSetting.json setting)
string(JSON hero_count LENGTH ${setting} hero_data)
math(EXPR last_hero "${hero_count} - 1")
set(worth ${gold})
foreach(i RANGE 6 ${last_hero})
  string(JSON owned ERROR_VARIABLE missing GET ${report} prefs hero${i})
  if(NOT missing AND owned EQUAL 1)
    string(JSON price GET ${setting} hero_data ${i} gold)
    math(EXPR worth "${worth} + ${price}")
  endif()
endforeach()
if(worth LESS 700)
  message(FATAL_ERROR "gold was lost: ${gold} left, ${worth} with the heroes bought")
endif()

# A lobby visit with a login through the account panel; the headless accounts client is not
# initialised, so the panel sends nothing and the pilot goes on to play.
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_name --autopilot --autopilot-login ringo:hunter2
                        --seconds 20 --seed 3 --report ${WORK}/login.json --profile ${WORK}/profile
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}: ${err}")
endif()
file(READ ${WORK}/login.json report)
string(JSON scene GET ${report} scene)
string(JSON ready GET ${report} account initialised)
if(NOT scene STREQUAL "room_game" OR ready)
  message(FATAL_ERROR "the login run did not go on to a match: ${report}")
endif()
if("${report}${out}${err}" MATCHES "hunter2")
  message(FATAL_ERROR "the password appeared in the output or the report")
endif()
