/*
 * Finds an embedded file by its exact, case-sensitive name; the first match wins.
 */
#include "platform/resources/embedded_files.h"

std::string_view EmbeddedFile(std::string_view AName) {
  for (const TEmbeddedFile& File : AllEmbeddedFiles()) {
    if (File.Name == AName) return File.Bytes;
  }
  return {};
}
