// The server core: what it takes from the settings and how it names its address.
#include "app/core/server_core.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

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

TEST(ServerCore, BoundAddressTextShowsThePortTheSystemChose) {
  TServerCore Core;
  std::string TextAfterBind;
  Core.HTTPSrv.OnAfterBind = [&] { TextAfterBind = Core.BoundAddressText("pc"); };
  Core.HTTPSrv.Bindings = {{"127.0.0.1", 0}};
  Core.HTTPSrv.SetActive(true);
  EXPECT_EQ(TextAfterBind, "http://127.0.0.1:" + std::to_string(Core.HTTPSrv.Bindings[0].Port));
  EXPECT_NE(Core.HTTPSrv.Bindings[0].Port, 0);
}

}  // namespace
