# orvant_embed_resources(TARGET target SCRIPTS script.rc... [DEPENDS target-or-file...])
#
# Links the bytes of every file that the resource scripts list into TARGET and gives the
# program a table of them for app/embedded.h (embedded::Program()).
#
# A resource script holds one line per resource, as the maintenance window writes them:
#     NAME TYPE FILE            e.g.   mdUKR RCDATA mdUKR.dat
# FILE may be double-quoted and, when relative, is taken from the script's own folder.
# Blank lines and lines starting with // are skipped. Names and types are matched without
# regard to case; when a name of one type appears on several lines (in one script or
# across the SCRIPTS, in order), the last line wins.
#
# A script may itself be made during the build: list the target (or the custom command's
# output file) that makes it under DEPENDS. The listed files are read when the build
# embeds them, and the build embeds them again whenever one of them or a script changes.
#
# The bytes go in through the assembler's .incbin, not through a C++ array, so 50 MB of
# tables cost the compiler nothing. TARGET may be an executable or an OBJECT library (whose
# objects then carry the resources into whatever links it); not a STATIC library, whose
# table nothing would pull in. One linked program carries at most one such table, so call
# this once per executable (with all its scripts), or link one such OBJECT library into it.
function(orvant_embed_resources)
  cmake_parse_arguments(E "" "TARGET;SCRIPT" "SCRIPTS;DEPENDS" ${ARGN})
  if(NOT E_TARGET)
    message(FATAL_ERROR "orvant_embed_resources: TARGET is required")
  endif()
  set(scripts ${E_SCRIPT} ${E_SCRIPTS})
  set(abs_scripts "")
  foreach(s ${scripts})
    get_filename_component(a "${s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND abs_scripts "${a}")
  endforeach()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}_embedded)
  set(out_s ${dir}/resources.s)
  set(out_cpp ${dir}/resources.cpp)
  set(depfile ${dir}/resources.d)
  string(REPLACE ";" "|" script_arg "${abs_scripts}")
  add_custom_command(
    OUTPUT ${out_s} ${out_cpp}
    COMMAND ${CMAKE_COMMAND} "-DSCRIPTS=${script_arg}" -DOUT_S=${out_s} -DOUT_CPP=${out_cpp}
            -DDEPFILE=${depfile} -DPOINTER_SIZE=${CMAKE_SIZEOF_VOID_P}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${abs_scripts} ${E_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPFILE ${depfile}
    COMMENT "Embedding the resources of ${E_TARGET}"
    VERBATIM)

  target_sources(${E_TARGET} PRIVATE ${out_s} ${out_cpp})
  # The target's compile options are meant for C++; clang's driver reports them as unused
  # when it assembles, and -Werror would turn that into a failure.
  set_source_files_properties(${out_s} TARGET_DIRECTORY ${E_TARGET} PROPERTIES
    COMPILE_OPTIONS "$<$<COMPILE_LANG_AND_ID:ASM,Clang>:-Wno-unused-command-line-argument>")
  target_link_libraries(${E_TARGET} PUBLIC orvant_embedded)
endfunction()
