# Lays the browser libraries that scripts/build installed with npm (vendor/web) into the
# web root, so that the page needs no other server and no internet: the ZXing reader as
# WebAssembly for the camera scanner, with its licences. Run as a script:
#   cmake -DSOURCE=<node_modules/zxing-wasm> -DTARGET=<WWWRoot/vendor/zxing-wasm> -P vendor_web.cmake
if(NOT EXISTS "${SOURCE}/dist/iife/reader/index.js")
  message(WARNING "zxing-wasm is missing (npm ci in vendor/web): the web root gets no WebAssembly barcode reader")
  return()
endif()
file(MAKE_DIRECTORY "${TARGET}")
configure_file("${SOURCE}/dist/iife/reader/index.js" "${TARGET}/zxing-reader.js" COPYONLY)
configure_file("${SOURCE}/dist/reader/zxing_reader.wasm" "${TARGET}/zxing_reader.wasm" COPYONLY)
# The package's own licence covers its code; its read-me names those of what the
# WebAssembly holds (ZXing-C++ and zint): both go into the licence file served beside it.
file(READ "${SOURCE}/LICENSE" License)
file(READ "${SOURCE}/README.md" ReadMe)
string(FIND "${ReadMe}" "## Licenses" At)
if(At GREATER -1)
  string(SUBSTRING "${ReadMe}" ${At} -1 Licenses)
  string(APPEND License "\n\n${Licenses}")
endif()
file(WRITE "${TARGET}/LICENSE.txt" "${License}")
