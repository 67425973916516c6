# The newcomer autopilot through the command line: on a fresh profile, without the test mode, it
# reads the first-match hints (kept in the profile) and wins level 0 through the win panel.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_game --autopilot newcomer --seed 7 --seconds 60
                        --report ${WORK}/report.json --profile ${WORK}/profile
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}")
endif()
file(READ ${WORK}/report.json report)
string(JSON scene GET ${report} scenes 1)
string(JSON level GET ${report} prefs level)
string(JSON hints GET ${report} prefs hints)
string(JSON test ERROR_VARIABLE no_test GET ${report} prefs test)
if(no_test)
  set(test 0)  # never written
endif()
if(NOT scene STREQUAL "room_loading" OR level LESS 1 OR hints EQUAL 0 OR NOT test EQUAL 0)
  message(FATAL_ERROR "the newcomer did not win level 0 with the hints: ${report}")
endif()
