// The Windows side of test_support.h: environment, processes and sockets.
#include "test_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/text/wide_text.h"

// Runs a copy of the program with its output in pipes or a file, and offers loopback connections,
// port probes, access lists and a temporary TMP to the tests, all through Win32 and Winsock. A
// copy is followed by its process handle, which stays open until the destructor, so its id and
// exit code can still be asked for after it has ended. Running() records the end in FEnded and
// FExitCode, and Kill() and WaitForExit() go through it. Functions that create a socket call
// StartWinsock() first, and Start() settles the console before the first copy exists, since
// RequestStop() depends on sharing it.
TTempDirOverride::TTempDirOverride(const std::string& APath) {
  wchar_t Old[32768];
  const DWORD Length = GetEnvironmentVariableW(L"TMP", Old, 32768);
  // The call returns 0 for a missing variable and the needed size when the buffer is too small. An
  // empty value also gives 0, so the destructor then removes the variable.
  FHadValue = Length > 0 && Length < 32768;
  if (FHadValue) FOldValue = Utf8FromWide(std::wstring_view(Old, Length));
  SetEnvironmentVariableW(L"TMP", WideFromUtf8(APath).c_str());
}

TTempDirOverride::~TTempDirOverride() {
  // A null value deletes the variable. The temporary wide string lives until the call has
  // returned.
  SetEnvironmentVariableW(L"TMP", FHadValue ? WideFromUtf8(FOldValue).c_str() : nullptr);
}

std::string RunningExecutablePath() {
  wchar_t Buffer[32768];
  // A null module stands for the executable of the running process.
  const DWORD Length = GetModuleFileNameW(nullptr, Buffer, 32768);
  return Utf8FromWide(std::wstring_view(Buffer, Length));
}

bool SystemHasPermissionBits() { return false; }

namespace {

// A protected access list on APath: the running user with full access, and everyone with
// read access when AEveryone.
bool SetAccessList(const std::filesystem::path& APath, bool AEveryone) {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token)) return false;
  // The call fills in a TOKEN_USER followed by the SID it points to, so the buffer is larger than
  // the structure. The SID pointer used below leads into it, and the buffer must outlive the
  // building of the list.
  std::vector<BYTE> UserBuffer(512);
  DWORD Size = 0;
  const bool HaveUser = GetTokenInformation(Token, TokenUser, UserBuffer.data(), static_cast<DWORD>(UserBuffer.size()), &Size);
  CloseHandle(Token);
  if (!HaveUser) return false;
  BYTE Everyone[SECURITY_MAX_SID_SIZE];
  DWORD EveryoneSize = sizeof Everyone;
  if (!CreateWellKnownSid(WinWorldSid, nullptr, Everyone, &EveryoneSize)) return false;
  EXPLICIT_ACCESS_W Entries[2]{};
  // The user comes first and everyone second, so the entry count passed to SetEntriesInAclW alone
  // decides whether everyone is included.
  const PSID Sids[2] = {reinterpret_cast<TOKEN_USER*>(UserBuffer.data())->User.Sid, Everyone};
  const DWORD Rights[2] = {GENERIC_ALL, GENERIC_READ};
  for (int I = 0; I < 2; ++I) {
    Entries[I].grfAccessPermissions = Rights[I];
    Entries[I].grfAccessMode = GRANT_ACCESS;
    // The entries apply to APath itself; files created later in a folder do not receive them.
    Entries[I].grfInheritance = NO_INHERITANCE;
    Entries[I].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    // With TRUSTEE_IS_SID this field carries a SID pointer in spite of its string type.
    Entries[I].Trustee.ptstrName = static_cast<LPWSTR>(Sids[I]);
  }
  PACL Acl = nullptr;
  // The null old list means a new one is built from these entries alone, so calling
  // MakeOwnerOnly() after OpenToEveryone() takes the read access away again.
  if (SetEntriesInAclW(AEveryone ? 2 : 1, Entries, nullptr, &Acl) != ERROR_SUCCESS) return false;
  std::wstring Path = APath.wstring();
  // The protected flag cuts off entries inherited from the parent folder, which would otherwise be
  // added to the new list.
  const DWORD Result = SetNamedSecurityInfoW(Path.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, Acl, nullptr);
  // SetEntriesInAclW allocates the list, and the caller has to release it with LocalFree.
  LocalFree(Acl);
  return Result == ERROR_SUCCESS;
}

}  // namespace

bool MakeOwnerOnly(const std::filesystem::path& APath) { return SetAccessList(APath, false); }
bool OpenToEveryone(const std::filesystem::path& APath) { return SetAccessList(APath, true); }

std::error_code SystemErrorCode(std::errc ACondition) {
  // Here the values of std::errc are C runtime numbers and not system error codes, so a cast would
  // give a wrong code. Socket conditions map to their WSA codes. A condition not listed throws, so
  // a new one needs its own line.
  switch (ACondition) {
    case std::errc::address_in_use: return {WSAEADDRINUSE, std::system_category()};
    case std::errc::address_not_available: return {WSAEADDRNOTAVAIL, std::system_category()};
    case std::errc::invalid_argument: return {WSAEINVAL, std::system_category()};
    case std::errc::permission_denied: return {WSAEACCES, std::system_category()};
    case std::errc::operation_not_permitted: return {ERROR_ACCESS_DENIED, std::system_category()};
    default: throw std::invalid_argument("no system code for this condition");
  }
}

bool RunningOnWindows() { return true; }

bool RunningUnderWine() {
  const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
  // Only Wine's ntdll exports this name. The library is loaded in every process, so a handle
  // without a reference of its own is enough.
  return Ntdll && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

namespace {

// Socket handles fit in 32 bits; the header keeps them in an int.
SOCKET AsSocket(int ASocket) { return static_cast<SOCKET>(static_cast<unsigned>(ASocket)); }

void StartWinsock() {
  // A static local is initialised once, even with several threads, and keeps the outcome: after a
  // failure each later call throws as well. Winsock then stays up until the process ends.
  static const bool Started = [] {
    WSADATA Data;
    return WSAStartup(MAKEWORD(2, 2), &Data) == 0;
  }();
  if (!Started) throw std::runtime_error("Winsock failed");
}

}  // namespace

TClientConnection::TClientConnection(uint16_t APort, int AReceiveBuffer) {
  StartWinsock();
  const SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (Socket == INVALID_SOCKET) throw std::runtime_error("socket failed");
  // Must come before connect, as the connection's window scaling is settled in the handshake.
  if (AReceiveBuffer > 0) {
    setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&AReceiveBuffer), sizeof AReceiveBuffer);
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    // FSocket is not set yet and the destructor does not run after a throw, so the local handle is
    // closed here.
    closesocket(Socket);
    throw std::runtime_error("connect failed");
  }
  FSocket = static_cast<int>(Socket);
}

TClientConnection::~TClientConnection() {
  if (FSocket >= 0) closesocket(AsSocket(FSocket));
}

void TClientConnection::Reset() {
  // On, with zero seconds: closesocket then sends a reset and drops what is unsent.
  const linger Now{1, 0};
  setsockopt(AsSocket(FSocket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&Now), sizeof Now);
  closesocket(AsSocket(FSocket));
  // Tells the destructor that nothing is left to close.
  FSocket = -1;
}

void TClientConnection::Send(std::string_view AData) {
  size_t Sent = 0;
  while (Sent < AData.size()) {
    const int Count = send(AsSocket(FSocket), AData.data() + Sent, static_cast<int>(AData.size() - Sent), 0);
    // A failure ends the loop without a report; the caller sees it only in what the next read
    // brings.
    if (Count <= 0) break;
    Sent += static_cast<size_t>(Count);
  }
}

std::string TClientConnection::ReadSome(int ATimeoutMs, size_t AMaxBytes) {
  char Buffer[65536];
  WSAPOLLFD Poll{AsSocket(FSocket), POLLRDNORM, 0};
  // A close or a reset by the server also wakes the poll, and recv then tells which it was. A
  // timeout returns empty with FClosed unchanged.
  if (WSAPoll(&Poll, 1, ATimeoutMs) <= 0) return {};
  const int Count = recv(AsSocket(FSocket), Buffer, static_cast<int>(std::min(sizeof Buffer, AMaxBytes)), 0);
  if (Count <= 0) {
    FClosed = true;
    // The error code must be fetched before another socket call can replace it.
    FReset = Count < 0 && WSAGetLastError() == WSAECONNRESET;
    return {};
  }
  return std::string(Buffer, static_cast<size_t>(Count));
}

std::string TClientConnection::ReadAll(int ATimeoutMs) {
  std::string Reply;
  for (;;) {
    std::string Piece = ReadSome(ATimeoutMs);
    // ReadSome() returns an empty piece only on a timeout or the end of the connection, never with
    // data, so both stop the loop. The time limit therefore applies to each piece anew.
    if (Piece.empty()) break;
    Reply += Piece;
  }
  return Reply;
}

std::string HttpExchange(uint16_t APort, std::string_view ARequest, int ATimeoutMs) {
  TClientConnection Connection(APort);
  Connection.Send(ARequest);
  // A server that keeps the connection open makes this last until ATimeoutMs has passed in
  // silence.
  return Connection.ReadAll(ATimeoutMs);
}

namespace {

namespace fs = std::filesystem;

HANDLE AsHandle(intptr_t AValue) { return reinterpret_cast<HANDLE>(AValue); }

// Console events reach only processes on the sender's console. A test program started
// without one (under Wine, with no terminal) makes one of its own, before its first copy
// starts, so the copies share it; the program itself ignores Ctrl+C.
void ShareAConsoleWithTheCopies() {
  static const bool Done = [] {
    if (RunningUnderWine() || GetConsoleWindow() == nullptr) {
      // A process can have only one console, and AllocConsole fails while it is attached to
      // another.
      FreeConsole();
      AllocConsole();
    }
    // A null handler with TRUE makes the test program ignore Ctrl+C only; Ctrl+Break is not
    // covered by it.
    SetConsoleCtrlHandler(nullptr, TRUE);
    return true;
  }();
  (void)Done;
}

std::wstring QuotedArgument(const std::string& AArgument) {
  // The quotes keep an argument with spaces in one piece. The text goes in as it stands, so it
  // must hold no quote mark and must not end in a backslash.
  return L"\"" + WideFromUtf8(AArgument) + L"\"";
}

}  // namespace

THeadlessCopy::THeadlessCopy(const TTempDir& AFolder, std::string_view ASettings,
                             const std::vector<std::string>& AArguments, TErrorOutput AErrorOutput)
    : FErrorFile((AFolder.Path() / "stderr.txt").string()) {
  const fs::path Exe = AFolder.Path() / "zivazu.exe";
  // Windows does not let a running executable be overwritten, so a copy started before in the same
  // folder must have ended.
  fs::copy_file(fs::path(ZIVAZU_BIN_DIR) / "zivazu.exe", Exe, fs::copy_options::overwrite_existing);
  if (!ASettings.empty()) AFolder.Write("zivazu.ini", ASettings);
  Start(Exe.string(), AArguments, AErrorOutput);
}

void THeadlessCopy::Start(const std::string& AExe, const std::vector<std::string>& AArguments,
                          TErrorOutput AErrorOutput) {
  ShareAConsoleWithTheCopies();
  // Only the ends the copy writes to are inheritable, and only until it has started.
  SECURITY_ATTRIBUTES Inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE OutRead = nullptr, OutWrite = nullptr, ErrRead = nullptr, ErrWrite = nullptr;
  if (!CreatePipe(&OutRead, &OutWrite, &Inherited, 0)) throw std::runtime_error("pipe failed");
  // CreatePipe makes both ends inheritable; the read end is taken back so that it stays with the
  // test program.
  SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
  if (AErrorOutput == TErrorOutput::File) {
    // The sharing flags let a test open the file while the copy is still writing to it.
    ErrWrite = CreateFileW(WideFromUtf8(FErrorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &Inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Brought to null so that the one check below covers both the file and the pipe.
    if (ErrWrite == INVALID_HANDLE_VALUE) ErrWrite = nullptr;
  } else if (CreatePipe(&ErrRead, &ErrWrite, &Inherited, 0)) {
    SetHandleInformation(ErrRead, HANDLE_FLAG_INHERIT, 0);
  }
  FOut = reinterpret_cast<intptr_t>(OutRead);
  // -1 marks that there is no pipe to read, and ReadWithin() and the destructor test for it.
  FErr = ErrRead ? reinterpret_cast<intptr_t>(ErrRead) : -1;
  if (!ErrWrite) {
    CloseHandle(OutWrite);
    throw std::runtime_error("cannot open standard error");
  }
  // No application name is passed to CreateProcessW, so it takes the program from the first quoted
  // part. It also needs a writable buffer, hence data() on a string that is not const.
  std::wstring CommandLine = QuotedArgument(AExe);
  for (const std::string& Argument : AArguments) CommandLine += L" " + QuotedArgument(Argument);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = OutWrite;
  Startup.hStdError = ErrWrite;
  PROCESS_INFORMATION Process{};
  // A process group of its own: a console event for the copy reaches no other program.
  const BOOL Started = CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                                      nullptr, nullptr, &Startup, &Process);
  // While the test program held these ends, the pipes would not report their end after the copy
  // has gone, and a copy started later would inherit them.
  CloseHandle(OutWrite);
  CloseHandle(ErrWrite);
  if (!Started) throw std::runtime_error("cannot start " + AExe);
  CloseHandle(Process.hThread);
  FProcess = reinterpret_cast<intptr_t>(Process.hProcess);
}

THeadlessCopy::~THeadlessCopy() {
  // Needs the process handle, so it comes before the handles are closed.
  Kill();
  CloseHandle(AsHandle(FProcess));
  CloseHandle(AsHandle(FOut));
  if (FErr != -1) CloseHandle(AsHandle(FErr));
}

namespace {

// Anonymous pipes have no waiting with a time limit: look every few milliseconds.
bool ReadWithin(intptr_t APipe, std::string& AText, int ATimeoutMs) {
  if (APipe == -1) return false;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    DWORD Available = 0;
    // Data left behind by an ended copy can still be peeked; the call fails only once the pipe is
    // empty and its write end closed.
    if (!PeekNamedPipe(AsHandle(APipe), nullptr, 0, nullptr, &Available, nullptr)) return false;  // ended
    if (Available > 0) {
      char Buffer[4096];
      DWORD Count = 0;
      // Asks for no more than is there, so ReadFile does not block. With 10000 bytes waiting,
      // three calls bring 4096, 4096 and 1808.
      if (!ReadFile(AsHandle(APipe), Buffer, std::min<DWORD>(Available, sizeof Buffer), &Count, nullptr) ||
          Count == 0) {
        return false;
      }
      AText.append(Buffer, Count);
      return true;
    }
    // Checked after the look at the pipe, so a time limit of 0 still reads what is already there.
    if (std::chrono::steady_clock::now() >= Deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool THeadlessCopy::ReadOutput(std::string& AText, int ATimeoutMs) { return ReadWithin(FOut, AText, ATimeoutMs); }
bool THeadlessCopy::ReadError(std::string& AText, int ATimeoutMs) { return ReadWithin(FErr, AText, ATimeoutMs); }

bool THeadlessCopy::Running() {
  if (FEnded) return false;
  // The wait decides and not the exit code, because STILL_ACTIVE is also a number a program could
  // end with.
  if (WaitForSingleObject(AsHandle(FProcess), 0) != WAIT_OBJECT_0) return true;
  DWORD Code = 0;
  GetExitCodeProcess(AsHandle(FProcess), &Code);
  FEnded = true;
  FExitCode = static_cast<int>(Code);
  return false;
}

std::string THeadlessCopy::RequestStop() {
  // Start() gave the copy a process group of its own, whose id is the process id. The returned
  // name tells the test which event was sent.
  const DWORD Group = GetProcessId(AsHandle(FProcess));
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, Group)) return "Ctrl+Break";
  // Wine sends Ctrl+C only; the copy takes it, as it is the leader of its group.
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, Group);
  return "Ctrl+C";
}

void THeadlessCopy::Kill() {
  if (!Running()) return;
  // The code matches what the Linux side reports for SIGKILL, 128 + 9 = 137. Termination is not
  // complete when the call returns, hence the wait after it.
  TerminateProcess(AsHandle(FProcess), 137);
  WaitForExit(60000);
}

int THeadlessCopy::WaitForExit(int ATimeoutMs) {
  if (!FEnded) WaitForSingleObject(AsHandle(FProcess), static_cast<DWORD>(ATimeoutMs));
  // Running() fetches the exit code after the wait, and answers true if the time ran out, which
  // gives -1.
  return Running() ? -1 : FExitCode;
}

unsigned long THeadlessCopy::Id() const { return GetProcessId(AsHandle(FProcess)); }

int THeadlessCopy::OpenHandleCount() const {
  DWORD Count = 0;
  // Counts handles of every kind, such as threads and events, and not just files and sockets.
  return GetProcessHandleCount(AsHandle(FProcess), &Count) ? static_cast<int>(Count) : -1;
}

// The TCP table's rows the process owns, IPv4 and IPv6.
int THeadlessCopy::OpenSocketCount() const {
  const DWORD Owner = GetProcessId(AsHandle(FProcess));
  int Count = 0;
  for (const ULONG Family : {AF_INET, AF_INET6}) {
    DWORD Size = 0;
    // With no buffer the call only reports the size it needs.
    GetExtendedTcpTable(nullptr, &Size, FALSE, Family, TCP_TABLE_OWNER_PID_ALL, 0);
    // The spare room covers connections that appear between the two calls, as the table is that of
    // the whole system.
    std::vector<char> Table(Size + 4096);
    Size = static_cast<DWORD>(Table.size());
    if (GetExtendedTcpTable(Table.data(), &Size, FALSE, Family, TCP_TABLE_OWNER_PID_ALL, 0) != NO_ERROR) return -1;
    // The rows of the two families differ in layout, so each table needs its own type.
    if (Family == AF_INET) {
      const auto* Rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(Table.data());
      // The comparison adds 1 for a row of the copy and 0 for another's. Listening and connected
      // sockets both count, UDP sockets do not.
      for (DWORD I = 0; I < Rows->dwNumEntries; ++I) Count += Rows->table[I].dwOwningPid == Owner;
    } else {
      const auto* Rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(Table.data());
      for (DWORD I = 0; I < Rows->dwNumEntries; ++I) Count += Rows->table[I].dwOwningPid == Owner;
    }
  }
  return Count;
}

bool THeadlessCopy::SystemHasJournal() { return false; }

namespace {

sockaddr_in LoopbackAddress(uint16_t APort) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Address.sin_port = htons(APort);
  return Address;
}

}  // namespace

uint16_t FreePort() {
  StartWinsock();
  const SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in Address = LoopbackAddress(0);
  int Length = sizeof Address;
  bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  // Reads back the port the system chose for port 0. It is released before the return, so another
  // program could take it before the caller does.
  getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
  closesocket(Socket);
  return ntohs(Address.sin_port);
}

bool CanBind(uint16_t APort) {
  StartWinsock();
  const SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // As the server binds: no other socket may share the port.
  BOOL Exclusive = TRUE;
  // Takes effect only if set before bind.
  setsockopt(Socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&Exclusive), sizeof Exclusive);
  sockaddr_in Address = LoopbackAddress(APort);
  const bool Bound = bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  closesocket(Socket);
  return Bound;
}

bool Connects(const std::string& AAddress, uint16_t APort) {
  StartWinsock();
  const SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in Address = LoopbackAddress(APort);
  inet_pton(AF_INET, AAddress.c_str(), &Address.sin_addr);
  const bool Connected = connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  closesocket(Socket);
  return Connected;
}

TTakenPort::TTakenPort() {
  StartWinsock();
  const SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Kept at full width in an intptr_t, so the destructor can cast it straight back.
  FSocket = static_cast<intptr_t>(Socket);
  sockaddr_in Address = LoopbackAddress(0);
  int Length = sizeof Address;
  // The port counts as taken while this socket listens; connections are never accepted.
  if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || listen(Socket, 1) != 0) {
    closesocket(Socket);
    throw std::runtime_error("cannot listen");
  }
  getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
  Port = ntohs(Address.sin_port);
}

TTakenPort::~TTakenPort() { closesocket(static_cast<SOCKET>(FSocket)); }

std::vector<std::string> MachineIPv4Addresses() {
  std::vector<std::string> Addresses;
  ULONG Size = 16384;
  std::vector<char> Buffer(Size);
  auto* List = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(Buffer.data());
  const ULONG Flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG Result = GetAdaptersAddresses(AF_INET, Flags, nullptr, List, &Size);
  // Size now holds what is needed, and the call is made once more. List has to be set again
  // because resize may move the buffer.
  if (Result == ERROR_BUFFER_OVERFLOW) {
    Buffer.resize(Size);
    List = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(Buffer.data());
    Result = GetAdaptersAddresses(AF_INET, Flags, nullptr, List, &Size);
  }
  if (Result != ERROR_SUCCESS) return Addresses;
  for (const IP_ADAPTER_ADDRESSES* Adapter = List; Adapter; Adapter = Adapter->Next) {
    if (Adapter->OperStatus != IfOperStatusUp) continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS* Unicast = Adapter->FirstUnicastAddress; Unicast; Unicast = Unicast->Next) {
      char Text[INET_ADDRSTRLEN];
      // Only AF_INET was asked for, so each address here is a sockaddr_in.
      const auto* Address = reinterpret_cast<const sockaddr_in*>(Unicast->Address.lpSockaddr);
      inet_ntop(AF_INET, &Address->sin_addr, Text, sizeof Text);
      // Drops the loopback range by its beginning. An adapter with two addresses contributes both.
      if (std::string(Text).rfind("127.", 0) != 0) Addresses.push_back(Text);
    }
  }
  return Addresses;
}
