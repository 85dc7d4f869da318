// Process-wide facts about the machine and the running executable, computed once before
// start-up and only read afterwards.
#pragma once

#include <string>

struct TVersionRecord;

struct TProcessEnvironment {
  std::string ComputerName, UserName;
  int VerMajor = 0, VerMinor = 0, VerRelease = 0, VerBuild = 0;
  std::string VerText, VerLongText;
  int VerLanguageID = 0;
  std::string VerLanguageName, VerFileDescription, VerProductName, VerInternalName, VerOriginalFileName, VerComments,
      VerCompanyName, VerCompanyWeb, VerLegalCopyright, VerProductVersion, VerProductWeb;
  std::string AppExeName, AppDir, AppDataDir, WindowsDir, AppTempDir;
};

// Runs the two steps below, in order, over the executable's own record and paths. Only
// the first call of a process does anything.
void InitializeProcessEnvironment();
// The values set by InitializeProcessEnvironment (all empty before it ran).
const TProcessEnvironment& ProcessEnvironment();

// Step one: computer name, user name, then every version value.
void ReadSystemInfo(TProcessEnvironment& AEnv);
// Fills the version values from ARecord (nullptr: the executable has none). Never throws;
// values it does not find keep what they held.
void ReadVersionInfo(const TVersionRecord* ARecord, TProcessEnvironment& AEnv);
// Step two: AppExeName, AppDir, AppDataDir, WindowsDir, then AppTempDir = ATempDir +
// VerInternalName + separator, which is created. Needs VerInternalName from step one.
void ReadApplicationPaths(const std::string& AExeName, const std::string& ATempDir, TProcessEnvironment& AEnv);
// Creates every missing directory along APath, outermost first; failures are silent.
void ForceDirectoryPath(const std::string& APath);
