# One static library per subsystem, so a test program links only what it tests.
# Sources are found by folder and file-name prefix; adding a file needs no edit here.

function(zivazu_library name)
  cmake_parse_arguments(ARG "" "" "GLOBS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_GLOBS})
  if(NOT sources)
    # A subsystem not written yet still links.
    set(sources ${CMAKE_BINARY_DIR}/generated/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

set(P ${PROJECT_SOURCE_DIR}/src/platform)

# Unicode text, parameter lists, request and response records, embedded files.
zivazu_library(zivazu_base
  GLOBS ${P}/unicode_text.cpp ${P}/param_list.cpp ${P}/http_message_info.cpp
        ${P}/file_*.cpp
  LIBS ICU::uc ICU::i18n ICU::data Threads::Threads)

# Pictures drawn by the generators under assets/, compiled in.
file(GLOB ZIVAZU_ASSET_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.png)
add_library(zivazu_assets STATIC ${P}/embedded_files.cpp)
target_include_directories(zivazu_assets PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zivazu_assets PUBLIC zivazu_base)
zivazu_embed_files(zivazu_assets ${ZIVAZU_ASSET_FILES})

zivazu_library(zivazu_settings
  GLOBS ${PROJECT_SOURCE_DIR}/src/settings/*.cpp ${P}/version_*.cpp ${P}/system_*.cpp ${P}/string_table*.cpp
  LIBS zivazu_base)

zivazu_library(zivazu_httpserver
  GLOBS ${P}/http_server*.cpp ${P}/http_request*.cpp ${P}/http_response*.cpp
  LIBS zivazu_base Boost::headers Threads::Threads)

zivazu_library(zivazu_xml
  GLOBS ${P}/xml_*.cpp
  LIBS zivazu_base LibXml2::LibXml2)

zivazu_library(zivazu_graphics
  GLOBS ${P}/graphics_*.cpp
  LIBS zivazu_base PNG::PNG Freetype::Freetype Fontconfig::Fontconfig)

zivazu_library(zivazu_production
  GLOBS ${PROJECT_SOURCE_DIR}/src/production/*.cpp
  LIBS zivazu_xml zivazu_base)

zivazu_library(zivazu_http
  GLOBS ${PROJECT_SOURCE_DIR}/src/http/*.cpp
  LIBS zivazu_production zivazu_settings zivazu_base)

zivazu_library(zivazu_scheme
  GLOBS ${PROJECT_SOURCE_DIR}/src/scheme/*.cpp
  LIBS zivazu_graphics zivazu_assets zivazu_production zivazu_settings zivazu_base)

# The GUI-free server core and the headless front end.
zivazu_library(zivazu_core
  GLOBS ${PROJECT_SOURCE_DIR}/src/app/server_core*.cpp ${PROJECT_SOURCE_DIR}/src/app/headless*.cpp
  LIBS zivazu_http zivazu_scheme zivazu_httpserver zivazu_settings)

# The desktop shell: every other file of src/app/ but the program entry.
if(ZIVAZU_WITH_DESKTOP)
  file(GLOB ZIVAZU_SHELL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/app/*.cpp ${PROJECT_SOURCE_DIR}/src/app/*.h)
  list(FILTER ZIVAZU_SHELL_SOURCES EXCLUDE REGEX "/(main|server_core[^/]*|headless[^/]*)\\.(cpp|h)$")
  add_library(zivazu_shell STATIC ${ZIVAZU_SHELL_SOURCES})
  set_target_properties(zivazu_shell PROPERTIES AUTOMOC ON)
  target_include_directories(zivazu_shell PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zivazu_shell PUBLIC zivazu_core zivazu_assets Qt6::Widgets Qt6::Network)
  target_compile_definitions(zivazu_shell PUBLIC ZIVAZU_WITH_DESKTOP=1)
endif()

add_executable(zivazu ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
if(ZIVAZU_WITH_DESKTOP)
  target_link_libraries(zivazu PRIVATE zivazu_shell)
else()
  target_link_libraries(zivazu PRIVATE zivazu_core)
endif()

# The web root and the demo production data are laid beside the executable.
add_custom_target(zivazu_webroot ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/www ${CMAKE_BINARY_DIR}/bin/WWWRoot
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/demodata ${CMAKE_BINARY_DIR}/bin/Demodata
  COMMENT "Laying WWWRoot and Demodata beside the executable")

# The programs that draw the pictures under assets/ (run by hand; their output is committed):
# cmake --build build --target generate_scheme_assets && build/bin/generate_scheme_assets assets/
file(GLOB ZIVAZU_ASSET_GENERATORS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/generate_*.cpp)
foreach(generator ${ZIVAZU_ASSET_GENERATORS})
  get_filename_component(generator_name ${generator} NAME_WE)
  add_executable(${generator_name} EXCLUDE_FROM_ALL ${generator})
  target_link_libraries(${generator_name} PRIVATE zivazu_graphics)
endforeach()
