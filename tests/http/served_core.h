// A server core listening on 127.0.0.1 with a port of the system's choice, serving a web
// root and a data directory in temporary folders.
#pragma once

#include <gtest/gtest.h>

#include "app/core/server_core.h"
#include "test_support.h"

class ServedCore : public ::testing::Test {
 protected:
  void SetUp() override {
    Core.WWWRootDir = Web.Dir();
    Core.XMLDataDir = Data.Dir();
    Core.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  }

  uint16_t Start() {
    Core.HTTPSrv.SetActive(true);
    return Core.HTTPSrv.Bindings.front().Port;
  }

  THttpReply Get(const std::string& ATarget) { return HttpGet(Start(), ATarget); }

  TTempDir Web, Data;
  TServerCore Core;  // after the folders: stops before they go
};
