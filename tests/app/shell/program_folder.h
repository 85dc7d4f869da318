// The folder a desktop program's test gives the program as its own, the executable's and
// its data's, and the environment the program is started with there.
#pragma once

#include <string>

#include "settings/process_environment.h"
#include "test_support.h"

struct TProgramFolder {
  explicit TProgramFolder(const std::string& AComputerName) {
    Env.ComputerName = AComputerName;
    Env.VerText = "1.0.0.1002";
    Env.VerFileDescription = "Brennor Web Server";
    Env.VerLegalCopyright = "Copyright (c) the makers";
    Env.VerComments = "Speciální webový server k programu Brennor";
    Env.AppDir = AppFolder.Dir();
    Env.AppDataDir = Env.AppDir;
    Env.AppExeName = Env.AppDir + "zivazu";
  }

  // Writes the server's settings file: the lines of its group "Server".
  void WriteServerSettings(const std::string& ALines) const { AppFolder.Write("zivazu.ini", "[Server]\n" + ALines); }

  TTempDir AppFolder;  // where the executable "lies"
  TProcessEnvironment Env;
};
