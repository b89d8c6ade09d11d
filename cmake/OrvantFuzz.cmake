# orvant_fuzzer(NAME SOURCES src... LIBS lib... INPUTS dir...)
#
# SOURCES define LLVMFuzzerTestOneInput. With ORVANT_FUZZ the target is a libFuzzer binary
# and CTest runs it for $FUZZ_SECONDS (default 60) on a scratch corpus seeded from INPUTS;
# anything it finds is written to the build folder as crash-*/leak-*/timeout-* for keeping
# as a regression input. Without ORVANT_FUZZ the same sources are linked with a small
# driver that replays every file of INPUTS, so each regression input runs in every build.
function(orvant_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INPUTS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  orvant_warnings(${name})
  set(dirs "")
  foreach(d ${F_INPUTS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  if(ORVANT_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-work)
    add_test(NAME ${name}.fuzz
      COMMAND ${CMAKE_COMMAND} -E env
        ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${work} "-DINPUTS=${dirs}"
        -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
    set_tests_properties(${name}.fuzz PROPERTIES LABELS fuzz TIMEOUT 900)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}.replay COMMAND ${name} ${dirs})
    set_tests_properties(${name}.replay PROPERTIES LABELS fuzz-replay)
  endif()
endfunction()
