# One static library per source folder, named after it: src/platform/text is
# zivazu_platform_text. A test program links only the libraries of what it tests.
# Each library lists its sources, relative to its folder; a new file is added to its list
# here. SOURCES are built on every system, LINUX or WINDOWS on that system only (the
# system's or the wrapped library's variant of a facility, named *_linux, *_windows,
# *_libxml2, *_xmllite, ...); LIBS, LINUX_LIBS and WINDOWS_LIBS are linked likewise.
function(zivazu_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINUX;WINDOWS;LIBS;LINUX_LIBS;WINDOWS_LIBS" ${ARGN})
  string(REPLACE "/" "_" name "zivazu_${folder}")
  if(WIN32)
    list(APPEND ARG_SOURCES ${ARG_WINDOWS})
    list(APPEND ARG_LIBS ${ARG_WINDOWS_LIBS})
  else()
    list(APPEND ARG_SOURCES ${ARG_LINUX})
    list(APPEND ARG_LIBS ${ARG_LINUX_LIBS})
  endif()
  # A folder with nothing to compile on this system (the Windows service on Linux) is a
  # library of headers alone.
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# The version resource and string table are linked into each executable itself: an object
# in a static library would never be pulled in, as nothing refers to it.
set(ZIVAZU_RESOURCE_FILE ${CMAKE_BINARY_DIR}/zivazu.rc)
# The event log's message table: compiled when the build is configured, and again when the
# messages change.
set(ZIVAZU_EVENTS_SOURCE ${PROJECT_SOURCE_DIR}/src/platform/service/zivazu_events.mc)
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
configure_file(${PROJECT_SOURCE_DIR}/src/platform/resources/zivazu.manifest.in ${ZIVAZU_MANIFEST_FILE} @ONLY)
set_source_files_properties(${ZIVAZU_RESOURCE_FILE} PROPERTIES
  OBJECT_DEPENDS "${ZIVAZU_MANIFEST_FILE};${PROJECT_SOURCE_DIR}/assets/zivazu.ico;${ZIVAZU_EVENTS_MESSAGES}")
# The version the resource gives the executables: the project's, or a higher one for the
# setup program's upgrade test (scripts/test-windows builds one with -DZIVAZU_VERSION=...).
set(ZIVAZU_VERSION "${PROJECT_VERSION}" CACHE STRING "the version of the Windows executables' resource")
if(NOT ZIVAZU_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "ZIVAZU_VERSION must be four numbers, such as 1.0.0.1002: ${ZIVAZU_VERSION}")
endif()
set(ZIVAZU_VERSION_MAJOR ${CMAKE_MATCH_1})
set(ZIVAZU_VERSION_MINOR ${CMAKE_MATCH_2})
set(ZIVAZU_VERSION_PATCH ${CMAKE_MATCH_3})
set(ZIVAZU_VERSION_TWEAK ${CMAKE_MATCH_4})
configure_file(${PROJECT_SOURCE_DIR}/src/platform/resources/zivazu.rc.in ${ZIVAZU_RESOURCE_FILE} @ONLY)
function(zivazu_add_resources target)
  if(WIN32)
    target_sources(${target} PRIVATE ${ZIVAZU_RESOURCE_FILE})
  endif()
endfunction()

# Unicode text (ICU on Linux, the system's NLS on Windows), trimming, path helpers and the
# name=value parameter list.
zivazu_library(platform/text
  SOURCES unicode_text.cpp text_trimming.cpp path_functions.cpp param_list.cpp
  LINUX unicode_text_icu.cpp
  WINDOWS unicode_text_windows.cpp
  LIBS Threads::Threads
  LINUX_LIBS ICU::uc ICU::i18n ICU::data)

# The process: the stop requests and signals, the heap's handing back of freed memory,
# the console and standard error, facts about the machine and the executable, the
# system's texts of its errors, and the handles closed by their owner.
zivazu_library(platform/process
  LINUX system_info_linux.cpp descriptor_output_linux.cpp stop_request_linux.cpp stop_signals_linux.cpp
        heap_reuse_linux.cpp
  WINDOWS system_info_windows.cpp descriptor_output_windows.cpp stop_request_windows.cpp heap_reuse_windows.cpp
          parent_console_windows.cpp system_error_text_windows.cpp
  LIBS zivazu_platform_text
  WINDOWS_LIBS iphlpapi advapi32)

# Files: opened for reading below a root, and their identity; read whole and replaced
# safely; the program's private files.
zivazu_library(platform/files
  SOURCES file_open.cpp
  LINUX file_open_linux.cpp file_identity_linux.cpp system_files_linux.cpp private_files_linux.cpp
  WINDOWS file_open_windows.cpp file_identity_windows.cpp system_files_windows.cpp private_files_windows.cpp
  LIBS zivazu_platform_process zivazu_platform_text
  WINDOWS_LIBS advapi32)

# The network's system calls under the HTTP server: sockets accepted, read and written,
# their error codes and what those mean, and an address written with its port.
zivazu_library(platform/network
  SOURCES host_port.cpp
  LINUX socket_calls_linux.cpp error_condition_linux.cpp
  WINDOWS socket_calls_windows.cpp error_condition_windows.cpp
  WINDOWS_LIBS Boost::headers ws2_32)

# What the executable carries: the pictures under assets/ compiled in, the string table
# and the version record.
zivazu_library(platform/resources
  SOURCES embedded_files.cpp version_queries.cpp
  LINUX string_table_linux.cpp version_record_linux.cpp
  WINDOWS string_table_windows.cpp version_record_windows.cpp
  LIBS zivazu_platform_process zivazu_platform_text
  WINDOWS_LIBS version)
file(GLOB ZIVAZU_ASSET_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.png)
zivazu_embed_files(zivazu_platform_resources ${ZIVAZU_ASSET_FILES})

# The Windows service and what its installation sets up with the system: the service
# control manager, the event log's source and the firewall's inbound rule. On Linux the
# plain records and the firewall's judgement of a port, which is shared code.
zivazu_library(platform/service
  SOURCES firewall_rules.cpp
  WINDOWS service_control_windows.cpp event_source_windows.cpp firewall_rules_windows.cpp
  LIBS zivazu_platform_process zivazu_platform_text
  WINDOWS_LIBS advapi32 ole32 oleaut32 shell32 uuid)

# OpenSSL 3: the server side of HTTPS, the computer's own certificates, the tests' TLS
# client, and the digest of a file's bytes.
zivazu_library(platform/tls
  SOURCES tls_context_openssl.cpp tls_certificate_openssl.cpp tls_client_openssl.cpp content_digest_openssl.cpp
  LIBS zivazu_platform_network zivazu_platform_files OpenSSL::SSL OpenSSL::Crypto)

# The scans' database over SQLite (on Windows a static SQLite built from Debian's sources).
zivazu_library(platform/sqlite
  SOURCES database_sqlite.cpp
  LIBS SQLite::SQLite3)

# The HTTP server component over Boost.Beast and Asio: connections, the wire format,
# request and response records, the worker threads.
zivazu_library(platform/http
  SOURCES http_server.cpp http_connection.cpp http_answer_reader.cpp http_wire.cpp http_worker_pool.cpp
          http_request_info_parse.cpp http_message_info.cpp
  LIBS zivazu_platform_tls zivazu_platform_network zivazu_platform_process zivazu_platform_text Boost::headers
       Threads::Threads)

# XML documents and streaming reads: libxml2 on Linux, the system's XmlLite on Windows.
zivazu_library(platform/xml
  SOURCES xml_node.cpp
  LINUX xml_document_libxml2.cpp xml_stream_reader_libxml2.cpp xml_library_libxml2.cpp
        xml_markup_check_libxml2.cpp
  WINDOWS xml_document_xmllite.cpp xml_stream_reader_xmllite.cpp xml_library_xmllite.cpp
  LIBS zivazu_platform_files zivazu_platform_text
  LINUX_LIBS LibXml2::LibXml2
  WINDOWS_LIBS shlwapi ole32)

# Bitmaps, PNG and text drawing: libpng, FreeType and fontconfig on Linux; zlib, WIC and GDI
# on Windows.
zivazu_library(platform/graphics
  SOURCES graphics_bitmap.cpp
  LINUX graphics_png_libpng.cpp graphics_text_freetype.cpp
  WINDOWS graphics_png_wic.cpp graphics_text_gdi.cpp
  LIBS zivazu_platform_text
  LINUX_LIBS PNG::PNG Freetype::Freetype Fontconfig::Fontconfig
  WINDOWS_LIBS ZLIB::ZLIB windowscodecs ole32 gdi32)

# The settings store, the server's settings and data directories, the process environment.
zivazu_library(settings
  SOURCES ini_store.cpp server_settings.cpp process_environment.cpp settings_notes.cpp https_settings.cpp
          station_settings.cpp
  LIBS zivazu_platform_files zivazu_platform_resources zivazu_platform_process zivazu_platform_text)

# The parts finder index, its table kept between requests, and the batch files' part records.
zivazu_library(production
  SOURCES parts_finder_index.cpp parts_finder_table.cpp kept_file_state.cpp parts_finder_keeping.cpp batch_part_reader.cpp
          batch_parts_keeper.cpp
  LIBS zivazu_platform_xml zivazu_platform_tls zivazu_platform_files zivazu_platform_text)

# Request routing, the not-found page, the file responder and the page templates.
zivazu_library(http
  SOURCES request_router.cpp not_found_page.cpp file_responder.cpp page_template.cpp prepared_pages.cpp part_params.cpp html_escape.cpp authority_download.cpp
          station_page.cpp api_responder.cpp
  LIBS zivazu_stations zivazu_production nlohmann_json::nlohmann_json zivazu_platform_http zivazu_platform_xml
       zivazu_platform_files zivazu_platform_text)

# The stations' scans: the database of scans, and what the pages and the interface for
# other programs read from it.
zivazu_library(stations
  SOURCES scan_store.cpp scan_time.cpp station_service.cpp production_overview.cpp batch_progress.cpp csv_text.cpp
  LIBS zivazu_platform_sqlite zivazu_settings zivazu_production zivazu_platform_files zivazu_platform_process
       zivazu_platform_text)

# The part scheme picture and its edge labels.
zivazu_library(scheme
  SOURCES part_scheme_image.cpp edge_labels.cpp kept_pictures.cpp
  LIBS zivazu_platform_graphics zivazu_production zivazu_platform_resources zivazu_platform_text)

# The GUI-free server core that every front end owns: the server with its directories and
# pictures, the computer's own HTTPS certificates, and the text of a failed start.
zivazu_library(app/core
  SOURCES server_core.cpp https_certificate.cpp start_error_text.cpp firewall_report.cpp
  LIBS zivazu_http zivazu_scheme zivazu_settings zivazu_platform_http zivazu_platform_tls zivazu_platform_network
       zivazu_platform_service zivazu_platform_files zivazu_platform_resources zivazu_platform_process)

# The server without a window: headless mode and the settings check, the Windows service,
# the command line, the event log and the start report.
zivazu_library(app/headless
  SOURCES headless_mode.cpp command_line.cpp event_log.cpp start_report.cpp https_report.cpp
          system_event_log.cpp service_status.cpp
  LINUX service_mode_linux.cpp
  WINDOWS service_mode_windows.cpp
  LIBS zivazu_app_core zivazu_production zivazu_settings zivazu_platform_http zivazu_platform_service
       zivazu_platform_resources zivazu_platform_files zivazu_platform_process
  WINDOWS_LIBS advapi32)

# What the desktop program decides, without a window toolkit: start-up order, button and
# menu states, status texts, the instance message, and start at log-on (the XDG autostart
# entry; on Windows the Run key).
zivazu_library(app/shell
  SOURCES shell_logic.cpp status_panel_list.cpp autostart_entry.cpp
  WINDOWS autostart_run_key_windows.cpp
  LIBS zivazu_app_core zivazu_settings zivazu_platform_http zivazu_platform_resources zivazu_platform_process
  WINDOWS_LIBS advapi32)

# The Win32 window of the desktop program on Windows, over the shell.
if(WIN32)
  zivazu_library(app/win32
    SOURCES desktop_main_win32.cpp main_window_win32.cpp shell_pictures_win32.cpp
    LIBS zivazu_app_shell zivazu_app_headless zivazu_app_core zivazu_platform_service zivazu_platform_resources
         zivazu_platform_process
         comctl32 shell32 windowscodecs ole32 gdi32 user32 advapi32)
  target_compile_definitions(zivazu_app_win32 PUBLIC ZIVAZU_WITH_DESKTOP=1)
endif()

# The Qt window of the desktop program on Linux, over the shell: window, tray and instance
# channel.
if(ZIVAZU_WITH_DESKTOP)
  zivazu_library(app/qt
    SOURCES desktop_main_qt.cpp main_window_qt.cpp main_window_controls_qt.cpp status_panels_qt.cpp
            shell_pictures_qt.cpp instance_channel_qt.cpp
    LIBS zivazu_app_shell zivazu_app_core zivazu_settings zivazu_platform_resources zivazu_platform_process
         Qt6::Widgets Qt6::Network)
  set_target_properties(zivazu_app_qt PROPERTIES AUTOMOC ON)
  target_compile_definitions(zivazu_app_qt PUBLIC ZIVAZU_WITH_DESKTOP=1)
endif()

add_executable(zivazu ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
zivazu_add_resources(zivazu)
target_link_libraries(zivazu PRIVATE zivazu_app_headless)
if(WIN32)
  # A window program: started from the desktop or at log-on it opens no console. The options
  # (--headless, --check, ...) write to the console of the program that started it.
  target_link_libraries(zivazu PRIVATE zivazu_app_win32)
  set_target_properties(zivazu PROPERTIES WIN32_EXECUTABLE ON)
elseif(ZIVAZU_WITH_DESKTOP)
  target_link_libraries(zivazu PRIVATE zivazu_app_qt)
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

# The demo's settings and scans beside the executable of a native build: the demo stations,
# and a database in which batch 24017 is part way through. The database is made anew when
# its maker changes; the scans made by trying the demo stay until then.
if(NOT CMAKE_CROSSCOMPILING)
  set(ZIVAZU_DEMO_DATABASE ${CMAKE_BINARY_DIR}/bin/Demodata/scans.sqlite)
  file(READ ${PROJECT_SOURCE_DIR}/demodata/tools/demo_zivazu.ini.in ZIVAZU_DEMO_INI)
  string(CONFIGURE "${ZIVAZU_DEMO_INI}" ZIVAZU_DEMO_INI @ONLY)
  # A UTF-8 settings file names its encoding by its byte-order mark.
  string(ASCII 239 187 191 ZIVAZU_UTF8_BOM)
  file(WRITE ${CMAKE_BINARY_DIR}/bin/zivazu.ini "${ZIVAZU_UTF8_BOM}${ZIVAZU_DEMO_INI}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demodata/tools/demo_zivazu.ini.in)
  add_executable(make_demo_scans ${PROJECT_SOURCE_DIR}/demodata/tools/make_demo_scans.cpp)
  target_link_libraries(make_demo_scans PRIVATE zivazu_stations)
  add_custom_command(OUTPUT ${ZIVAZU_DEMO_DATABASE}
    COMMAND make_demo_scans ${ZIVAZU_DEMO_DATABASE}
    DEPENDS make_demo_scans zivazu_webroot
    COMMENT "Making the demo's scans")
  add_custom_target(zivazu_demo_scans ALL DEPENDS ${ZIVAZU_DEMO_DATABASE})
endif()

# The programs that draw the pictures under assets/ (run by hand; their output is committed):
# cmake --build build --target generate_scheme_assets && build/bin/generate_scheme_assets assets/
file(GLOB ZIVAZU_ASSET_GENERATORS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/generate_*.cpp)
foreach(generator ${ZIVAZU_ASSET_GENERATORS})
  get_filename_component(generator_name ${generator} NAME_WE)
  add_executable(${generator_name} EXCLUDE_FROM_ALL ${generator})
  target_link_libraries(${generator_name} PRIVATE zivazu_platform_graphics)
endforeach()
