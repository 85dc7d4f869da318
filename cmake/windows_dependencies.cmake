# What the Windows build links besides the system: zlib from the mingw tree, Boost's headers
# from a folder of their own (ZIVAZU_BOOST_INCLUDE, laid out by scripts/build-windows, so
# that no other header of the host's /usr/include is seen), GoogleTest built from source.
enable_language(RC)
set(ZIVAZU_WITH_DESKTOP OFF CACHE BOOL "" FORCE)

# A folder that scripts/build-windows lays out, named by a cache variable; the configuration
# stops at once, saying what is missing, where it lacks the file that marks it.
function(zivazu_required_folder VARIABLE MARKER DESCRIPTION)
  set(${VARIABLE} "" CACHE PATH "${DESCRIPTION}")
  if(NOT EXISTS "${${VARIABLE}}/${MARKER}")
    message(FATAL_ERROR "${VARIABLE} must name a folder with ${MARKER} (scripts/build-windows makes one)")
  endif()
endfunction()

# The static libz.a, not the import library of zlib1.dll.
find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_package(ZLIB REQUIRED)

zivazu_required_folder(ZIVAZU_BOOST_INCLUDE boost/version.hpp "A folder holding only the boost/ header tree")
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${ZIVAZU_BOOST_INCLUDE})
# Asio on Windows needs the sockets libraries. The server waits until a socket is ready and
# then calls it (socket_calls.h); with I/O completion ports Asio would wait for a listening
# socket by a zero-byte receive, which never completes there. Its select reactor waits as
# on Linux.
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
target_compile_definitions(Boost::headers INTERFACE BOOST_ASIO_DISABLE_IOCP)

# JSON for the interface for other programs: Debian's header-only nlohmann-json, from a folder
# holding only its nlohmann/ tree (laid out by scripts/build-windows).
zivazu_required_folder(ZIVAZU_JSON_INCLUDE nlohmann/json.hpp "A folder holding only the nlohmann/ header tree")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${ZIVAZU_JSON_INCLUDE})

# The request parser uses ICU's UTF-8 and UTF-16 macros, which need no library.
zivazu_required_folder(ZIVAZU_ICU_MACROS_INCLUDE unicode/utf8.h "A folder holding only ICU's unicode/ header tree")
include_directories(SYSTEM ${ZIVAZU_ICU_MACROS_INCLUDE})

set(ZIVAZU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZIVAZU_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Unicode Win32 calls (the W functions) everywhere; Windows 10's API.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# OpenSSL 3.0 as static libraries built for mingw-w64 by scripts/build-windows.
zivazu_required_folder(ZIVAZU_OPENSSL_ROOT lib/libssl.a "A static OpenSSL 3 for mingw-w64: include/openssl/, lib/libssl.a, lib/libcrypto.a")
add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${ZIVAZU_OPENSSL_ROOT}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZIVAZU_OPENSSL_ROOT}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32")
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION ${ZIVAZU_OPENSSL_ROOT}/lib/libssl.a
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

# SQLite 3 as a static library built for mingw-w64 by scripts/build-windows.
zivazu_required_folder(ZIVAZU_SQLITE_ROOT lib/libsqlite3.a "A static SQLite 3 for mingw-w64: include/sqlite3.h, lib/libsqlite3.a")
add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
  IMPORTED_LOCATION ${ZIVAZU_SQLITE_ROOT}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZIVAZU_SQLITE_ROOT}/include)
