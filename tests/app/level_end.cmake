# An offline match in the executable: the report's outcome sections while it runs, then the level's
# time runs out and the fail panel's button leads to "room_loading"; with the autopilot the level is won.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_game --seconds 5 --seed 1
                        --report ${WORK}/running.json --profile ${WORK}/profile
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}")
endif()
file(READ ${WORK}/running.json report)
string(JSON level GET ${report} match level)
string(JSON target GET ${report} match target)
string(JSON left GET ${report} match time_left)
string(JSON scale GET ${report} time_scale)
string(JSON row0 GET ${report} scoreboard 0)
string(JSON died TYPE ${report} match avatar_died_at)
string(JSON ended TYPE ${report} match ended_at)
string(JSON hp GET ${report} local hp)
string(JSON hp_max GET ${report} local hp_max)
if(NOT level EQUAL 0 OR NOT target EQUAL 1 OR left LESS 114 OR left GREATER 116 OR NOT scale EQUAL 1
   OR NOT row0 MATCHES "^.+ - [0-9]+$" OR NOT died STREQUAL "NULL" OR NOT ended STREQUAL "NULL"
   OR hp LESS 1 OR hp_max LESS 1)
  message(FATAL_ERROR "unexpected match report: ${report}")
endif()

# An idle player who dies is offered the way on: the script presses the end panel's button when it
# shows and stops when the fail panel does. The first of a few seeds whose avatar falls in time is read.
file(WRITE ${WORK}/death.txt "await HUD/PanelEnd 130\nclick HUD/PanelEnd/BtnGiveUp\nawait Outcome/FailPanel 5\nquit\n")
set(seen_death FALSE)
foreach(seed RANGE 1 10)
  file(REMOVE_RECURSE ${WORK}/death_profile)
  execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_game --seconds 130 --seed ${seed}
                          --script ${WORK}/death.txt --report ${WORK}/death.json --profile ${WORK}/death_profile
                  RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ringfire exited with ${rc}")
  endif()
  file(READ ${WORK}/death.json report)
  string(JSON died TYPE ${report} match avatar_died_at)
  if(died STREQUAL "NULL")
    continue()
  endif()
  string(JSON failed GET ${report} match failed)
  string(JSON left GET ${report} match time_left)
  string(JSON ended TYPE ${report} match ended_at)
  string(JSON scale GET ${report} time_scale)
  if(NOT failed OR left LESS 1 OR NOT ended STREQUAL "NUMBER" OR NOT scale EQUAL 0)
    message(FATAL_ERROR "seed ${seed}: the death did not lead to the fail panel: ${report}")
  endif()
  set(seen_death TRUE)
  break()
endforeach()
if(NOT seen_death)
  message(FATAL_ERROR "no idle avatar fell within 130 s in seeds 1 to 10")
endif()

# Nobody fights: the time runs out and the fail panel's button, pressed by a script, leads to
# "room_loading" with gold and level unchanged.
file(WRITE ${WORK}/fail.txt "wait 125\nclick Outcome/FailPanel/BtnFail\n")
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_game --seconds 130 --seed 1 --script ${WORK}/fail.txt
                        --report ${WORK}/ended.json --profile ${WORK}/profile
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}")
endif()
file(READ ${WORK}/ended.json report)
string(JSON scene GET ${report} scenes 1)
string(JSON scale GET ${report} time_scale)
string(JSON match_type TYPE ${report} match)
string(JSON level GET ${report} prefs level)
string(JSON gold ERROR_VARIABLE no_gold GET ${report} prefs gold)
if(no_gold)
  set(gold 0)  # never paid, never written
endif()
if(NOT scene STREQUAL "room_loading" OR NOT scale EQUAL 1 OR NOT match_type STREQUAL "NULL" OR NOT level EQUAL 0
   OR NOT gold EQUAL 0)
  message(FATAL_ERROR "the level did not end through the fail panel: ${report}")
endif()

# The autopilot fights: on a fresh profile it wins level 0, answers the win panel, and the reward is paid.
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_game --autopilot --seconds 130 --seed 1
                        --report ${WORK}/won.json --profile ${WORK}/won_profile
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}")
endif()
file(READ ${WORK}/won.json report)
string(JSON scene GET ${report} scenes 1)
string(JSON level GET ${report} prefs level)
string(JSON gold GET ${report} prefs gold)
if(NOT scene STREQUAL "room_loading" OR level LESS 1 OR gold LESS 300)
  message(FATAL_ERROR "the autopilot did not win level 0 through the win panel: ${report}")
endif()
