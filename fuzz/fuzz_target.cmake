# rf_fuzz_target(NAME SOURCES file... LIBRARIES target... [RUNS n]): one fuzz target (its
# LLVMFuzzerTestOneInput and its rf::fuzz::seeds()/tokens()) in two builds:
#   rf_NAME_fuzz_replay  fuzz/common/replay_driver.cpp drives it without libFuzzer, with any compiler;
#                        ctest NAME_fuzz_replay feeds it RUNS random inputs and mutations (default
#                        50000: about a second for a fast target; a slow one asks for fewer).
#   rf_NAME_fuzzer       with RF_FUZZ=ON (fuzz/instrument.cmake), the libFuzzer build; ctest NAME_fuzz
#                        runs it for a few seconds from the seeds, and it takes libFuzzer's options for
#                        long runs (corpus in build-fuzz/fuzz/NAME/corpus, dictionary beside it).
# Libraries are named by target, so a library that moves or is renamed is re-pointed here only.
function(rf_fuzz_target name)
  cmake_parse_arguments(F "" "RUNS" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 50000)
  endif()
  set(common ${CMAKE_SOURCE_DIR}/fuzz/common)
  add_executable(rf_${name}_fuzz_replay ${common}/replay_driver.cpp ${F_SOURCES})
  target_include_directories(rf_${name}_fuzz_replay PRIVATE ${common})
  target_link_libraries(rf_${name}_fuzz_replay PRIVATE ${F_LIBRARIES})
  add_test(NAME ${name}_fuzz_replay COMMAND rf_${name}_fuzz_replay --runs ${F_RUNS})
  set_tests_properties(${name}_fuzz_replay PROPERTIES TIMEOUT 60 LABELS fuzz)
  if(NOT RF_FUZZ)
    return()
  endif()
  add_executable(rf_${name}_fuzzer ${F_SOURCES})
  target_include_directories(rf_${name}_fuzzer PRIVATE ${common})
  target_link_options(rf_${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(rf_${name}_fuzzer PRIVATE ${F_LIBRARIES})
  add_dependencies(rf_fuzzers rf_${name}_fuzzer rf_${name}_fuzz_replay)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus)
  add_test(NAME ${name}_fuzz_corpus COMMAND rf_${name}_fuzz_replay --write-corpus ${corpus})
  set_tests_properties(${name}_fuzz_corpus PROPERTIES FIXTURES_SETUP ${name}_corpus LABELS fuzz)
  add_test(NAME ${name}_fuzz COMMAND rf_${name}_fuzzer -max_total_time=3 -timeout=10 -dict=${corpus}.dict ${corpus})
  set_tests_properties(${name}_fuzz PROPERTIES FIXTURES_REQUIRED ${name}_corpus TIMEOUT 60 LABELS fuzz)
endfunction()
