# orvant_fuzzer(NAME SOURCES src... LIBS lib... INPUTS dir...)
#
# SOURCES define LLVMFuzzerTestOneInput. INPUTS are folders under the calling source folder:
# the first is the target's kept corpus (tests/fuzz/<target>/, grown by tools/fuzz.sh), the
# others hold inputs kept because they once failed.
#
# With ORVANT_FUZZ the target is a libFuzzer binary and CTest runs it for $FUZZ_SECONDS
# (default 60) on a scratch corpus seeded from INPUTS; anything it finds is written to the
# build folder as crash-*/leak-*/timeout-* for keeping as a regression input. The build folder
# also gets fuzz-targets.txt, one line per target (name, binary, INPUTS, tab-separated), from
# which tools/fuzz.sh runs the long campaigns. Without ORVANT_FUZZ the same sources are linked
# with a small driver that replays every file of INPUTS, so each kept input runs in every
# build.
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
    list(JOIN dirs "\t" tabbed)
    set_property(GLOBAL APPEND PROPERTY ORVANT_FUZZ_MANIFEST "${name}\t$<TARGET_FILE:${name}>\t${tabbed}")
    get_property(deferred GLOBAL PROPERTY ORVANT_FUZZ_MANIFEST_DEFERRED)
    if(NOT deferred)
      set_property(GLOBAL PROPERTY ORVANT_FUZZ_MANIFEST_DEFERRED TRUE)
      cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvant_write_fuzz_manifest)
    endif()
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    add_test(NAME ${name}.replay COMMAND ${name} ${dirs})
    set_tests_properties(${name}.replay PROPERTIES LABELS fuzz-replay)
    # The replay must refuse a folder that is not there rather than replay nothing.
    add_test(NAME ${name}.replay_refuses_missing_folder COMMAND ${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}-no-such-folder)
    set_tests_properties(${name}.replay_refuses_missing_folder PROPERTIES LABELS fuzz-replay WILL_FAIL TRUE)
  endif()
endfunction()

function(orvant_write_fuzz_manifest)
  get_property(lines GLOBAL PROPERTY ORVANT_FUZZ_MANIFEST)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${content}\n")
endfunction()
