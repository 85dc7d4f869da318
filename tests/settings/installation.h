// An installation folder for the settings tests: the server's executable in a fresh
// temporary folder, on a computer with a name outside ASCII.
#pragma once

#include <filesystem>
#include <string>

#include "settings/process_environment.h"
#include "test_support.h"

struct TInstallation {
  TTempDir Dir;
  TProcessEnvironment Env;

  TInstallation() {
    Env.ComputerName = "Dílna-PC";
    Env.AppDir = Dir.Dir();
    Env.AppExeName = Env.AppDir + "zivazu";
  }
  void Write(const std::string& AName, const std::string& AContent) const { Dir.Write(AName, AContent); }
  void Folder(const std::string& AName) const { std::filesystem::create_directories(Dir.Path() / AName); }
};
