#include "platform/files/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process/descriptor_output.h"
#include "platform/text/path_functions.h"

namespace {

constexpr const char* ServiceStateDir = "/var/lib/zivazu/";

std::string Variable(const char* AName) {
  const char* Value = std::getenv(AName);
  return Value ? std::string(Value) : std::string();
}

}  // namespace

std::string ProgramDataDir() {
  // systemd may list several state directories, separated by ':'; the unit names one.
  if (std::string State = Variable("STATE_DIRECTORY"); !State.empty()) return AddTrailingPathDelimiter(State.substr(0, State.find(':')));
  if (std::string Data = Variable("XDG_DATA_HOME"); !Data.empty() && Data.front() == '/') return AddTrailingPathDelimiter(Data) + "zivazu/";
  // A system user without a home (the service's, as "sudo -u zivazu zivazu --check" runs
  // it outside systemd) means the service's state directory, where the unit keeps it.
  const std::string Home = Variable("HOME");
  struct stat Status{};
  if ((Home.empty() || stat(Home.c_str(), &Status) != 0) && stat(ServiceStateDir, &Status) == 0)
    return ServiceStateDir;
  if (!Home.empty()) return AddTrailingPathDelimiter(Home) + ".local/share/zivazu/";
  return {};
}

bool MakePrivateDirectories(const std::string& ADir) {
  std::string Path = ADir;
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  struct stat Status{};
  if (stat(Path.c_str(), &Status) == 0) return S_ISDIR(Status.st_mode);
  const size_t Slash = Path.rfind('/');
  if (Slash != std::string::npos && Slash > 0 && !MakePrivateDirectories(Path.substr(0, Slash))) return false;
  return mkdir(Path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WritePrivateFile(const std::string& AFileName, std::string_view ABytes) {
  const std::string TempName = AFileName + ".~" + std::to_string(getpid());
  unlink(TempName.c_str());
  const int Fd = open(TempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (Fd < 0) return false;
  // The mode asked for is narrowed by the umask, never widened; fchmod makes it exact.
  bool Written = fchmod(Fd, 0600) == 0 && WriteToDescriptor(Fd, ABytes) && fsync(Fd) == 0;
  Written = close(Fd) == 0 && Written;
  if (Written && rename(TempName.c_str(), AFileName.c_str()) == 0) return true;
  unlink(TempName.c_str());
  return false;
}

std::string WiderThanOwnerOnly(const std::string& APath) {
  struct stat Status{};
  if (stat(APath.c_str(), &Status) != 0 || (Status.st_mode & 077) == 0) return {};
  char Text[16];
  std::snprintf(Text, sizeof Text, "mode %04o", static_cast<unsigned>(Status.st_mode & 07777));
  return Text;
}
