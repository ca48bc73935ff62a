# velmora_embed(<target> <namespace> FILES <file>...)
# Compiles files into <target>: <namespace>::find("name") answers the bytes of the file
# whose base name is "name", and <namespace>::names() lists them. No file is read at run time.
function(velmora_embed target namespace)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  string(REPLACE "::" "_" stem "${namespace}")
  set(out_cpp "${CMAKE_CURRENT_BINARY_DIR}/embedded_${stem}.cpp")
  set(out_h "${CMAKE_CURRENT_BINARY_DIR}/embedded_${stem}.h")
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_h}"
    COMMAND velmora-embed "${namespace}" "${out_cpp}" "${out_h}" ${ARG_FILES}
    DEPENDS velmora-embed ${ARG_FILES}
    COMMENT "Embedding ${namespace}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out_cpp}" "${out_h}")
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# velmora_sources(<var> <dir>...): every .cpp below the folders, new files picked up on build.
function(velmora_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()
