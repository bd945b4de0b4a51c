# orvane_embed(TARGET <lib> NAMESPACE <ns> FILES <files...> [BASE <dir>])
# Compiles the files into <lib> as byte arrays; <ns>::files() lists them by
# their path relative to BASE.
function(orvane_embed)
  cmake_parse_arguments(E "" "TARGET;NAMESPACE;BASE;NAME" "FILES" ${ARGN})
  if(NOT E_BASE)
    set(E_BASE "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(NOT E_NAME)
    set(E_NAME "${E_TARGET}_embedded")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${E_NAME}.cpp")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${E_NAME}.files")
  set(abs_files "")
  foreach(f IN LISTS E_FILES)
    get_filename_component(a "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND abs_files "${a}")
  endforeach()
  string(REPLACE ";" "\n" lines "${abs_files}")
  file(WRITE "${list_file}.tmp" "${lines}")
  file(COPY_FILE "${list_file}.tmp" "${list_file}" ONLY_IF_DIFFERENT)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUT=${out} -DNS=${E_NAMESPACE} -DBASE=${E_BASE}
            -P "${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake"
    DEPENDS ${abs_files} "${list_file}" "${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake"
    COMMENT "Embedding ${E_NAME}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE "${out}")
endfunction()
