# One static library per subsystem, so a test program links only what it tests.
# Each library lists its sources; a new file is added to its list here.

function(zivazu_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Where a layer differs per system, the system's own files are chosen here: on Windows the
# text layer uses NLS, the system layer Win32 and the resources of zivazu.rc, the XML layer
# XmlLite, the pictures GDI, zlib and WIC, the server Winsock.
if(WIN32)
  set(ZIVAZU_BASE_SOURCES platform/text/unicode_text_windows.cpp platform/system/file_open_windows.cpp
                          platform/system/system_error_text_windows.cpp)
  set(ZIVAZU_BASE_LIBS)
  set(ZIVAZU_SYSTEM_SOURCES platform/system/version_record_windows.cpp platform/system/system_files_windows.cpp
                            platform/system/system_info_windows.cpp platform/system/string_table_windows.cpp
                            platform/system/descriptor_output_windows.cpp platform/system/parent_console_windows.cpp
                            platform/system/private_files_windows.cpp)
  set(ZIVAZU_SYSTEM_LIBS version iphlpapi)
  set(ZIVAZU_SERVER_SOURCES platform/http/socket_calls_windows.cpp platform/system/stop_request_windows.cpp
                            platform/system/error_condition_windows.cpp platform/system/heap_reuse_windows.cpp
                            platform/system/service_control_windows.cpp platform/system/event_source_windows.cpp)
  set(ZIVAZU_SERVER_LIBS advapi32)
  set(ZIVAZU_SERVICE_SOURCES app/service_mode_windows.cpp)
else()
  set(ZIVAZU_BASE_SOURCES platform/text/unicode_text.cpp platform/system/file_open_linux.cpp)
  set(ZIVAZU_BASE_LIBS ICU::uc ICU::i18n ICU::data)
  set(ZIVAZU_SYSTEM_SOURCES platform/system/version_record.cpp platform/system/system_files.cpp
                            platform/system/system_info.cpp platform/system/string_table.cpp
                            platform/system/descriptor_output_linux.cpp platform/system/private_files_linux.cpp)
  set(ZIVAZU_SYSTEM_LIBS)
  set(ZIVAZU_SERVER_SOURCES platform/http/socket_calls_linux.cpp platform/system/stop_request_linux.cpp
                            platform/system/error_condition_linux.cpp platform/system/heap_reuse_linux.cpp)
  set(ZIVAZU_SERVER_LIBS)
  set(ZIVAZU_SERVICE_SOURCES app/service_mode_linux.cpp)
endif()

# The version resource and string table are linked into each executable itself: an object
# in a static library would never be pulled in, as nothing refers to it.
set(ZIVAZU_RESOURCE_FILE ${CMAKE_BINARY_DIR}/zivazu.rc)
# The event log's message table: compiled when the build is configured, and again when the
# messages change.
set(ZIVAZU_EVENTS_SOURCE ${PROJECT_SOURCE_DIR}/src/platform/system/zivazu_events.mc)
set(ZIVAZU_EVENTS_MESSAGES ${CMAKE_BINARY_DIR}/events/MSG00409.bin)
if(WIN32)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZIVAZU_EVENTS_SOURCE})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/events)
  execute_process(COMMAND ${ZIVAZU_MINGW_TRIPLET}-windmc -h ${CMAKE_BINARY_DIR}/events -r ${CMAKE_BINARY_DIR}/events
                          ${ZIVAZU_EVENTS_SOURCE}
                  RESULT_VARIABLE ZIVAZU_WINDMC_RESULT)
  if(NOT ZIVAZU_WINDMC_RESULT EQUAL 0)
    message(FATAL_ERROR "windmc could not compile ${ZIVAZU_EVENTS_SOURCE}")
  endif()
endif()
set(ZIVAZU_MANIFEST_FILE ${CMAKE_BINARY_DIR}/zivazu.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/platform/system/zivazu.manifest.in ${ZIVAZU_MANIFEST_FILE} @ONLY)
set_source_files_properties(${ZIVAZU_RESOURCE_FILE} PROPERTIES
  OBJECT_DEPENDS "${ZIVAZU_MANIFEST_FILE};${PROJECT_SOURCE_DIR}/assets/zivazu.ico;${ZIVAZU_EVENTS_MESSAGES}")
configure_file(${PROJECT_SOURCE_DIR}/src/platform/system/zivazu.rc.in ${ZIVAZU_RESOURCE_FILE} @ONLY)
function(zivazu_add_resources target)
  if(WIN32)
    target_sources(${target} PRIVATE ${ZIVAZU_RESOURCE_FILE})
  endif()
endfunction()

# Unicode text, trimming and path helpers, files opened below a root, parameter lists,
# request and response records.
zivazu_library(zivazu_base
  SOURCES ${ZIVAZU_BASE_SOURCES} platform/text/unicode_text_shared.cpp platform/text/text_trimming.cpp
          platform/text/path_functions.cpp platform/system/file_open.cpp
          platform/text/param_list.cpp platform/http/http_message_info.cpp
  LIBS ${ZIVAZU_BASE_LIBS} Threads::Threads)

# Pictures drawn by the generators under assets/, compiled in.
file(GLOB ZIVAZU_ASSET_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.png)
add_library(zivazu_assets STATIC ${PROJECT_SOURCE_DIR}/src/platform/system/embedded_files.cpp)
target_include_directories(zivazu_assets PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(zivazu_assets PUBLIC zivazu_base)
zivazu_embed_files(zivazu_assets ${ZIVAZU_ASSET_FILES})

zivazu_library(zivazu_settings
  SOURCES settings/ini_store.cpp settings/server_settings.cpp settings/process_environment.cpp
          settings/settings_notes.cpp settings/https_settings.cpp
          platform/system/version_queries.cpp ${ZIVAZU_SYSTEM_SOURCES}
  LIBS zivazu_base ${ZIVAZU_SYSTEM_LIBS})

# TLS over OpenSSL 3: the server side of HTTPS and the computer's own certificates.
zivazu_library(zivazu_tls
  SOURCES platform/tls/tls_context_openssl.cpp platform/tls/tls_certificate_openssl.cpp
          platform/tls/tls_client_openssl.cpp
  LIBS OpenSSL::SSL OpenSSL::Crypto)

zivazu_library(zivazu_httpserver
  SOURCES platform/http/http_server.cpp platform/http/http_connection.cpp platform/http/http_wire.cpp
          platform/http/http_worker_pool.cpp platform/http/http_request_info_parse.cpp
          ${ZIVAZU_SERVER_SOURCES}
  LIBS zivazu_base zivazu_tls Boost::headers Threads::Threads ${ZIVAZU_SERVER_LIBS})

if(WIN32)
  zivazu_library(zivazu_xml
    SOURCES platform/xml/xml_names.cpp platform/xml/xml_lite_reader.cpp
            platform/xml/xml_document_xmllite.cpp platform/xml/xml_stream_reader_xmllite.cpp
    LIBS zivazu_settings zivazu_base shlwapi ole32)
  zivazu_library(zivazu_graphics
    SOURCES platform/graphics/graphics_bitmap.cpp platform/graphics/graphics_png_windows.cpp
            platform/graphics/graphics_text_gdi.cpp
    LIBS zivazu_base ZLIB::ZLIB windowscodecs ole32 gdi32)
else()
  zivazu_library(zivazu_xml
    SOURCES platform/xml/xml_names.cpp platform/xml/xml_document.cpp platform/xml/xml_library.cpp
            platform/xml/xml_stream_reader.cpp platform/xml/xml_markup_check.cpp
    LIBS zivazu_base LibXml2::LibXml2)
  zivazu_library(zivazu_graphics
    SOURCES platform/graphics/graphics_bitmap.cpp platform/graphics/graphics_png.cpp
            platform/graphics/graphics_text.cpp
    LIBS zivazu_base PNG::PNG Freetype::Freetype Fontconfig::Fontconfig)
endif()

zivazu_library(zivazu_production
  SOURCES production/parts_finder_index.cpp production/batch_part_reader.cpp
  LIBS zivazu_xml zivazu_base)

zivazu_library(zivazu_http
  SOURCES http/request_router.cpp http/file_responder.cpp http/page_template.cpp http/part_params.cpp
          http/html_escape.cpp http/authority_download.cpp
  LIBS zivazu_production zivazu_settings zivazu_base)

zivazu_library(zivazu_scheme
  SOURCES scheme/part_scheme_image.cpp scheme/edge_labels.cpp
  LIBS zivazu_graphics zivazu_assets zivazu_production zivazu_settings zivazu_base)

# The GUI-free server core and the headless front ends: the console's and the Windows service's.
zivazu_library(zivazu_core
  SOURCES app/server_core.cpp app/headless_mode.cpp app/command_line.cpp app/start_error_text.cpp
          app/event_log.cpp app/start_report.cpp app/service_status.cpp app/system_event_log.cpp
          app/https_certificate.cpp app/https_report.cpp ${ZIVAZU_SERVICE_SOURCES}
  LIBS zivazu_http zivazu_scheme zivazu_httpserver zivazu_tls zivazu_settings)

# What the desktop shell decides, without a window toolkit: start-up order, button and
# menu states, status texts, the instance message and start at log-on.
zivazu_library(zivazu_shell_logic
  SOURCES app/shell_logic.cpp app/status_panel_list.cpp app/autostart_entry.cpp
  LIBS zivazu_core)

# The Win32 window of the desktop program on Windows, over the same shell logic.
if(WIN32)
  zivazu_library(zivazu_shell_win32
    SOURCES app/desktop_main_win32.cpp app/main_window_win32.cpp app/shell_pictures_win32.cpp
            app/autostart_run_key_windows.cpp
    LIBS zivazu_shell_logic zivazu_core zivazu_assets comctl32 shell32 windowscodecs ole32 gdi32 user32 advapi32)
  target_compile_definitions(zivazu_shell_win32 PUBLIC ZIVAZU_WITH_DESKTOP=1)
endif()

# The desktop shell: the Qt window, tray and instance channel.
if(ZIVAZU_WITH_DESKTOP)
  zivazu_library(zivazu_shell
    SOURCES app/desktop_main.cpp app/main_window.cpp app/main_window_controls.cpp
            app/status_panels.cpp app/shell_pictures.cpp app/instance_channel.cpp
            platform/system/stop_signals.cpp
    LIBS zivazu_shell_logic zivazu_core zivazu_assets Qt6::Widgets Qt6::Network)
  set_target_properties(zivazu_shell PROPERTIES AUTOMOC ON)
  target_compile_definitions(zivazu_shell PUBLIC ZIVAZU_WITH_DESKTOP=1)
endif()

add_executable(zivazu ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
zivazu_add_resources(zivazu)
if(WIN32)
  # A window program: started from the desktop or at log-on it opens no console. The options
  # (--headless, --check, ...) write to the console of the program that started it.
  target_link_libraries(zivazu PRIVATE zivazu_shell_win32)
  set_target_properties(zivazu PROPERTIES WIN32_EXECUTABLE ON)
elseif(ZIVAZU_WITH_DESKTOP)
  target_link_libraries(zivazu PRIVATE zivazu_shell)
else()
  target_link_libraries(zivazu PRIVATE zivazu_core)
endif()

# The web root and the demo production data are laid beside the executable. The web root is
# laid afresh, so that it holds the site and nothing else.
add_custom_target(zivazu_webroot ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/bin/WWWRoot
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/www ${CMAKE_BINARY_DIR}/bin/WWWRoot
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/demodata ${CMAKE_BINARY_DIR}/bin/Demodata
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/vendor/web/node_modules/zxing-wasm
          -DTARGET=${CMAKE_BINARY_DIR}/bin/WWWRoot/vendor/zxing-wasm -P ${PROJECT_SOURCE_DIR}/cmake/vendor_web.cmake
  COMMENT "Laying WWWRoot and Demodata beside the executable")

# The programs that draw the pictures under assets/ (run by hand; their output is committed):
# cmake --build build --target generate_scheme_assets && build/bin/generate_scheme_assets assets/
file(GLOB ZIVAZU_ASSET_GENERATORS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/generate_*.cpp)
foreach(generator ${ZIVAZU_ASSET_GENERATORS})
  get_filename_component(generator_name ${generator} NAME_WE)
  add_executable(${generator_name} EXCLUDE_FROM_ALL ${generator})
  target_link_libraries(${generator_name} PRIVATE zivazu_graphics)
endforeach()
