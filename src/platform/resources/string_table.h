// The program's string table: the user-visible texts of the shell, UTF-8.
#pragma once

#include <string>

constexpr int IdLanguageName = 65058;        // "česky", the language of the texts
constexpr int IdTrayStartServer = 65059;     // "Spustit server"
constexpr int IdTrayStopServer = 65060;      // "Zastavit server"
constexpr int IdTrayShowServer = 65061;      // "Zobrazit server..."
constexpr int IdTrayHideServer = 65062;      // "Skrýt server"
constexpr int IdServerStarted = 65063;       // "Server spuštěn"
constexpr int IdServerStopped = 65064;       // "Server zastaven"
constexpr int IdNoNetworkAdapter = 65065;    // "Žádný vhodný síťový adapter"

// The text of that id; the empty text for an id the table does not hold.
std::string LoadResString(int AId);
