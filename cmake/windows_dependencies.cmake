# What the Windows build links besides the system: zlib from the mingw tree, Boost's headers
# from a folder of their own (ZIVAZU_BOOST_INCLUDE, laid out by scripts/build-windows, so
# that no other header of the host's /usr/include is seen), GoogleTest built from source.
enable_language(RC)
set(ZIVAZU_WITH_DESKTOP OFF CACHE BOOL "" FORCE)

find_package(ZLIB REQUIRED)

set(ZIVAZU_BOOST_INCLUDE "" CACHE PATH "A folder holding only the boost/ header tree")
if(NOT EXISTS "${ZIVAZU_BOOST_INCLUDE}/boost/version.hpp")
  message(FATAL_ERROR "ZIVAZU_BOOST_INCLUDE must name a folder with boost/version.hpp")
endif()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${ZIVAZU_BOOST_INCLUDE})
# Asio on Windows: Windows 10's API, and the sockets library.
target_compile_definitions(Boost::headers INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)

set(ZIVAZU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZIVAZU_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Unicode Win32 calls (the W functions) everywhere.
add_compile_definitions(UNICODE _UNICODE)
