# RF_FUZZ=ON: a clang build in a folder of its own where every library is compiled for libFuzzer
# (coverage and comparison tracing) with ASan and UBSan, so the fuzzers see all the code they reach
# and not only their own file:
#   cmake -S . -B build-fuzz -DRF_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
#   cmake --build build-fuzz -j5 --target rf_fuzzers && ctest --test-dir build-fuzz -L fuzz
#   build-fuzz/bin/rf_wire_fuzzer -max_total_time=600 -dict=build-fuzz/fuzz/wire/corpus.dict build-fuzz/fuzz/wire/corpus
# (run the corpus tests once first: they write the seeds there). Everything else in that folder
# builds too, with the same instrumentation; only the fuzz label is meant to be run from it.
option(RF_FUZZ "instrument every library for libFuzzer (clang, a build folder of its own)" OFF)
if(RF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RF_FUZZ=ON needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(rf_fuzzers)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_target.cmake)
