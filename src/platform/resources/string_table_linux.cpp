/*
 * Keeps the Czech texts in a switch, so a lookup reads no file and shares no state; a new id needs
 * its own case here.
 */
#include "platform/resources/string_table.h"

std::string LoadResString(int AId) {
  switch (AId) {
    case IdLanguageName: return "česky";
    case IdTrayStartServer: return "Spustit server";
    case IdTrayStopServer: return "Zastavit server";
    case IdTrayShowServer: return "Zobrazit server...";
    case IdTrayHideServer: return "Skrýt server";
    case IdServerStarted: return "Server spuštěn";
    case IdServerStopped: return "Server zastaven";
    case IdNoNetworkAdapter: return "Žádný vhodný síťový adapter";
    default: return {};
  }
}
