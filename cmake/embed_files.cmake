# zivazu_embed_files(<target> <files...>)
# Compiles binary files into <target>: each file becomes a byte array, reachable through
# EmbeddedFile("<file name>") declared in src/platform/resources/embedded_files.h.
function(zivazu_embed_files target)
  set(generated ${CMAKE_BINARY_DIR}/generated/${target}_embedded.cpp)
  set(files ${ARGN})
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${generated} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/write_embedded.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/write_embedded.cmake
    VERBATIM
    COMMENT "Embedding files into ${target}")
  target_sources(${target} PRIVATE ${generated})
endfunction()
