// The server core: what it takes from the settings and how it names its address.
#include "app/core/server_core.h"

#include <gtest/gtest.h>

#include "production/parts_finder_keeping.h"
#include "production/parts_finder_table.h"
#include "test_support.h"

namespace {

// The web root is written without a closing separator and must come out with one. XMLDataDir and
// the connection limit are not in the file, so their expected values are the defaults: a folder
// beside the program, and 5.
TEST(ServerCore, ApplySettingsTakesDirectoriesPortAddressAndSoftwareName) {
  TTempDir App;
  App.Write("zivazu.ini", "[Server]\r\nPort=8080\r\nIP=127.0.0.1\r\nWWWRootDir=" + NativePath("/srv/web") + "\r\n");
  TProcessEnvironment Env;
  Env.AppExeName = App.Dir() + "zivazu";
  Env.AppDir = App.Dir();
  Env.VerFileDescription = "Web Server";
  Env.VerText = "1.2.3.4";
  TServerCore Core;
  Core.ApplySettings(Env);
  EXPECT_EQ(Core.WWWRootDir, NativePath("/srv/web/"));
  EXPECT_EQ(Core.XMLDataDir, App.Dir() + NativePath("XMLData/"));
  EXPECT_EQ(Core.HTTPSrv.DefaultPort, 8080);
  ASSERT_EQ(Core.HTTPSrv.Bindings.size(), 1u);
  EXPECT_EQ(Core.HTTPSrv.Bindings[0].IP, "127.0.0.1");
  EXPECT_EQ(Core.HTTPSrv.Bindings[0].Port, 8080);
  // Joined from VerFileDescription and VerText with a space between.
  EXPECT_EQ(Core.HTTPSrv.ServerSoftware, "Web Server 1.2.3.4");
  EXPECT_EQ(Core.HTTPSrv.MaxConnections, 5);
}

TEST(ServerCore, BoundAddressTextNamesTheFirstBinding) {
  struct TCase {
    std::vector<TIdSocketHandle> Bindings;
    const char* Text;
  };
  const TCase Cases[] = {
      {{}, "Žádný vhodný síťový adapter"},
      {{{"0.0.0.0", 3000}, {"::", 3000}}, "http://workshop-pc:3000"},
      {{{"192.168.1.20", 65535}}, "http://192.168.1.20:65535"},
      {{{"::1", 80}}, "http://[::1]:80"},
  };
  TServerCore Core;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Core.HTTPSrv.Bindings = Case.Bindings;
    EXPECT_EQ(Core.BoundAddressText("workshop-pc"), Case.Text);
  }
}

// Port 0 asks the system for any free port, so the real number exists only after the bind. The
// text is taken inside OnAfterBind to show that the binding already holds that number when the
// callback runs.
TEST(ServerCore, BoundAddressTextShowsThePortTheSystemChose) {
  TServerCore Core;
  std::string TextAfterBind;
  Core.HTTPSrv.OnAfterBind = [&] { TextAfterBind = Core.BoundAddressText("pc"); };
  Core.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  Core.HTTPSrv.SetActive(true);
  EXPECT_EQ(TextAfterBind, "http://127.0.0.1:" + std::to_string(Core.HTTPSrv.Bindings[0].Port));
  // Without this check the comparison above would also pass if both sides still said 0.
  EXPECT_NE(Core.HTTPSrv.Bindings[0].Port, 0);
}

// "[Server] LookupCache" on (the default): the serving server keeps the index its requests
// read; off: nothing is kept, as before there was a keeper.
TEST(ServerCore, KeepsTheIndexWhileServingUnlessTheSettingIsOff) {
  // Each round has a folder of its own, so the second cannot find a keeper left under the first
  // one's data directory.
  for (const bool Off : {false, true}) {
    SCOPED_TRACE(Off ? "off" : "on");
    TTempDir App;
    App.Write("web/index.htm", "<%brnr=PartID%>");
    App.Write("data/production/partsfinder.xml",
              "<PARTSFINDER><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\"><PART ID=\"7\" BC=\"X\"/></MAT></PRODBATCH></PARTSFINDER>");
    App.Write("zivazu.ini", "[Server]\r\nPort=0\r\nIP=127.0.0.1\r\nWWWRootDir=" + App.Dir() + "web\r\nXMLDataDir=" +
                                App.Dir() + "data\r\n" + (Off ? "LookupCache=off\r\n" : ""));
    TProcessEnvironment Env;
    Env.AppExeName = App.Dir() + "zivazu";
    Env.AppDir = App.Dir();
    TServerCore Core;
    Core.ApplySettings(Env);
    Core.HTTPSrv.SetActive(true);
    // The look-up must give the same answer with and without the kept index: code X belongs to
    // part 7. It also comes before the keeper is examined, so the table has been asked for by
    // then.
    EXPECT_EQ(HttpGet(Core.HTTPSrv.Bindings[0].Port, "/index.htm?PartBC=X").Body, "7\r\n");
    const std::shared_ptr<TPartsFinderKeeper> Keeper = KeeperOf(Core.XMLDataDir);
    if (Off) {
      EXPECT_EQ(Keeper, nullptr);
    } else {
      // Assertions rather than expectations, since the lines after them go through these pointers.
      ASSERT_NE(Keeper, nullptr);
      ASSERT_NE(Keeper->KeptTable(), nullptr);
      EXPECT_EQ(Keeper->KeptTable()->PartCount(), 1u);
    }
    Core.HTTPSrv.SetActive(false);
  }
}

// Every start answers from the fields as they are then: a web root, a data directory and
// the keeping of the index changed while the server was stopped hold from the next start.
TEST(ServerCore, WhatChangesWhileStoppedHoldsFromTheNextStart) {
  TTempDir Dir;
  // Each side's name stands both in its page and as its part ID. A served "two one" would thus
  // give away a new web root used with an old data directory.
  for (const std::string Side : {"one", "two"}) {
    Dir.Write(Side + "/web/index.htm", Side + " <%brnr=PartID%>");
    Dir.Write(Side + "/data/production/partsfinder.xml", "<PARTSFINDER><PRODBATCH NUMBER=\"B1\"><MAT ID=\"1\"><PART ID=\"" +
                                                            Side + "\" BC=\"X\"/></MAT></PRODBATCH></PARTSFINDER>");
  }
  TServerCore Core;
  Core.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  struct TServed {
    std::string Page;
    bool Kept = false;
  };
  // One whole start and stop on the same Core, with the fields set while it is stopped.
  auto ServeFrom = [&](const std::string& ASide, bool AKeep) {
    Core.WWWRootDir = Dir.Dir() + ASide + "/web/";
    Core.XMLDataDir = Dir.Dir() + ASide + "/data/";
    Core.LookupCache = AKeep;
    Core.HTTPSrv.SetActive(true);
    // Members in braces are initialized left to right, so the page is fetched first and the keeper
    // is looked up afterwards, still before the server stops.
    TServed Served{HttpGet(Core.HTTPSrv.Bindings[0].Port, "/index.htm?PartBC=X").Body,
                   KeeperOf(Core.XMLDataDir) != nullptr};
    Core.HTTPSrv.SetActive(false);
    return Served;
  };
  const TServed First = ServeFrom("one", true);
  EXPECT_EQ(First.Page, "one one\r\n");
  EXPECT_TRUE(First.Kept);
  const TServed Second = ServeFrom("two", false);
  EXPECT_EQ(Second.Page, "two two\r\n");
  EXPECT_FALSE(Second.Kept);
  EXPECT_FALSE(KeeperOf(Dir.Dir() + "one/data/")) << "the first start's index is no longer kept";
}

}  // namespace
