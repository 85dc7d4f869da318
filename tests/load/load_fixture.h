// A test that starts the real headless server on a folder of its own: web root "web/",
// data directory "data/" unless the test names another. Whatever the test did to it, the
// server must still run at the end and stop cleanly with exit code 0; in sanitizer builds a
// report or a leak in the server turns that code into a failure.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "headless_server.h"

class LoadServer : public ::testing::Test {
 protected:
  void StartServer(const std::string& AData = "data", const std::string& AMoreSettings = {}) {
    Server = std::make_unique<THeadlessServer>(Folder, Folder.Dir() + "web/", Folder.Dir() + AData + "/", AMoreSettings);
    Port = Server->Port();
    SecurePort = Server->SecurePort();
  }

  void TearDown() override {
    if (!Server) return;
    EXPECT_TRUE(Server->Running()) << Server->ErrorOutput();
    EXPECT_EQ(Server->Stop(), 0) << Server->ErrorOutput();
  }

  TTempDir Folder;
  std::unique_ptr<THeadlessServer> Server;  // after the folder: ends before it goes
  uint16_t Port = 0, SecurePort = 0;
};
