# A lost level in the executable on the OPPO build: the fail panel's interstitial reaches the host
# as a native ad, and the report lists the host's requests. The arena takes the banner away and
# preloads an interstitial on the ad network; the loading scene shows the banner again.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# Nobody fights, so the level is lost; a script presses the fail panel's button.
file(WRITE ${WORK}/fail.txt "wait 123\nclick Outcome/FailPanel/BtnFail\n")
execute_process(COMMAND ${RINGFIRE} --headless --offline --scene room_game --script ${WORK}/fail.txt --seconds 126
                        --store OPPO --ad-host grant --report ${WORK}/oppo.json --profile ${WORK}/profile
                RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ringfire exited with ${rc}")
endif()
file(READ ${WORK}/oppo.json report)
string(JSON scene GET ${report} scene)
string(JSON ads GET ${report} ads)
if(NOT scene STREQUAL "room_loading" OR NOT ads MATCHES "ADShowNative" OR ads MATCHES "ADShowChaPing")
  message(FATAL_ERROR "the OPPO build's interstitial was not a native ad: ${report}")
endif()
string(JSON network GET ${report} ad_network)
if(NOT network MATCHES "RemoveBanner\\(defaultBanner\\).*LoadInterstitial.*ShowBannerRelative\\(320x50,8,0,defaultBanner\\)")
  message(FATAL_ERROR "the ad network's requests are not the arena's and the loading scene's: ${network}")
endif()
