// Credentials on the wire and nowhere else: a live session with a password full
// of URL-reserved characters logs in (so the URL carries them encoded), and
// neither the password nor its encoded form shows in the work log, on stderr
// or in the arguments of this process or of the camera. While the camera and
// the session run, no socket of either listens beyond loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/LocalConfig.h"
#include "platform/device/device.h"
#include "platform/device/rtsp_url.h"
#include "platform/player/player.h"
#include "platform/sys/thread.h"
#include "session/SessionControl.h"
#include "session/StreamRing.h"
#include "tests/device/democam_process.h"
#include "tests/device/device_test_support.h"
#include "tests/integration/counting_sink.h"
#include "tests/security/exposure_scan.h"
#include "tests/worklog/TempDir.h"
#include "worklog/WorkLog.h"

namespace security {
namespace {

// Distinctive, 16 characters (the device takes no more), and every one of
// them that could change a URL's meaning if it went in unencoded.
constexpr char kPassword[] = "Qx7@:/?#%[] &+Zw";
static_assert(sizeof kPassword - 1 == 16);
constexpr char kWrongPassword[] = "Wr0ng@Pass/Word9";
// A user name with reserved characters too (':' is refused by the device).
constexpr char kUser[] = "co@ch/pool?#%";
constexpr int kPicturesBoundMs = 15000;
constexpr DWORD kLinkTcp = 0;  // dwLinkMode values
constexpr DWORD kLinkUdp = 1;

int s_displayAnchor = 0;
HWND DisplayWindow() { return reinterpret_cast<HWND>(&s_displayAnchor); }

class CredentialDialog : public SessionDialog {
 public:
  CredentialDialog(int port, std::string password) {
    m_values.ip[0] = 127;
    m_values.ip[3] = 1;
    m_values.port = std::to_string(port);
    m_values.userName = kUser;
    m_values.password = std::move(password);
    m_values.delay = "1";
  }
  SessionValues ReadSessionValues() override { return m_values; }
  void EnableStartButton(bool) override {}
  void EnableCancelButton(bool) override {}
  void ShowMessage(const char* text) override { messages.emplace_back(text); }
  HWND GetDisplayWindow() override { return DisplayWindow(); }
  void ShowDisplayFullScreen() override {}
  std::vector<std::string> messages;

 private:
  SessionValues m_values;
};

// Sends this process's stderr (the device and player layers' library logs) to
// a file for one scope.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : m_path(std::move(path)) {
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    std::FILE* file = std::fopen(m_path.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    std::fclose(file);
  }
  ~StderrCapture() { Restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string Text() {
    Restore();
    return testutil::ReadFile(m_path);
  }

 private:
  void Restore() {
    if (m_saved >= 0) {
      std::fflush(stderr);
      dup2(m_saved, STDERR_FILENO);
      close(m_saved);
      m_saved = -1;
    }
  }
  std::string m_path;
  int m_saved = -1;
};

// Forms in which a password could leak: as typed, and encoded as in the URL.
void ExpectNoPassword(const std::string& where, const std::string& text) {
  for (const std::string& secret :
       {std::string(kPassword), device::PercentEncode(kPassword), std::string(kWrongPassword)}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << "password in " << where;
  }
}

std::string Describe(const BoundSocket& socket) {
  return socket.table + " " + socket.address + ":" + std::to_string(socket.port);
}

class Credentials : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteFile(m_dir.Path() + "/password", std::string(kPassword) + "\n");
    ASSERT_TRUE(m_camera.Start(0, {"--size", "320x180", "--user", kUser, "--password-file",
                                   m_dir.Path() + "/password"}));
    g_workLog.OpenFile(m_dir.Path().c_str());
    g_pStreamRing = StreamRing::Create();
    ASSERT_NE(g_pStreamRing, nullptr);
    InitDeviceSdk();
    player::RegisterVideoSink(DisplayWindow(), &m_sink);
  }
  void TearDown() override {
    CredentialDialog dialog(m_camera.Port(), kPassword);
    EndRunningSession(dialog);
    player::UnregisterVideoSink(DisplayWindow());
    NET_DVR_Cleanup();
    delete g_pStreamRing;
    g_pStreamRing = nullptr;
    g_workLog.Close();
  }

  // Everything that runs: this process and the camera.
  std::vector<pid_t> Processes() {
    std::vector<pid_t> pids = ChildrenNamed("democam");
    EXPECT_EQ(pids.size(), 1u) << "the camera process was not found";
    pids.push_back(getpid());
    return pids;
  }

  void RunSessionAndScan(DWORD linkMode) {
    NET_DVR_SetConnectTime(kConnectWaitMs, kConnectTries);
    StderrCapture stderrText(m_dir.Path() + "/stderr.txt");
    // A wrong password first: the refusal path must not show it either.
    CredentialDialog wrong(m_camera.Port(), kWrongPassword);
    OnStartTeaching(wrong);
    EXPECT_EQ(wrong.messages, std::vector<std::string>{"登录失败！"});

    CredentialDialog dialog(m_camera.Port(), kPassword);
    g_settings.dwLinkMode = static_cast<int32_t>(linkMode);
    OnStartTeaching(dialog);
    g_settings.dwLinkMode = 0;
    ASSERT_TRUE(dialog.messages.empty()) << "the encoded credentials were refused";
    ASSERT_TRUE(testing_device::WaitFor([&] { return m_sink.Count() >= 5; }, kPicturesBoundMs));

    std::string wildcardMedia;
    for (pid_t pid : Processes()) {
      ExpectNoPassword("the arguments of process " + std::to_string(pid), CommandLine(pid));
      for (const BoundSocket& socket : SocketsOf({pid})) {
        // RTP over UDP: the camera's server library binds its media sockets
        // to the wildcard address, which no option of its narrows. Listed,
        // not judged. Ours are bound to the interface that reaches the camera.
        if (linkMode == kLinkUdp && socket.table.rfind("udp", 0) == 0 && pid != getpid()) {
          wildcardMedia += Describe(socket) + " ";
          continue;
        }
        EXPECT_TRUE(!socket.listening || socket.loopback)
            << "process " << pid << " listens beyond loopback: " << Describe(socket);
      }
    }
    EXPECT_FALSE(SocketsOf(Processes()).empty()) << "no socket seen; the scan proves nothing";
    if (!wildcardMedia.empty()) {
      RecordProperty("udp_media_sockets", wildcardMedia);
    }
    StopSession(dialog);
    ExpectNoPassword("stderr", stderrText.Text());
    const std::string log = testutil::ReadFile(m_dir.Path() + "/log/Tarnview.txt");
    ASSERT_NE(log.find("play suc"), std::string::npos);
    ExpectNoPassword("the work log", log);
  }

  testutil::TempDir m_dir;
  testing_device::DemoCamProcess m_camera;
  integration::CountingSink m_sink;
};

TEST_F(Credentials, OverTcpNoPasswordLeaksAndNothingListensBeyondLoopback) {
  RunSessionAndScan(kLinkTcp);
}

TEST_F(Credentials, OverUdpNoPasswordLeaksAndNoTcpListenerBeyondLoopback) {
  RunSessionAndScan(kLinkUdp);
}

TEST(CredentialEncoding, EveryByteOutsideTheUnreservedSetIsPercentEncoded) {
  const std::string unreserved =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  for (int byte = 1; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    char encoded[4];
    std::snprintf(encoded, sizeof encoded, "%%%02X", byte);
    const bool keep = unreserved.find(text) != std::string::npos;
    EXPECT_EQ(device::PercentEncode(text), keep ? text : std::string(encoded)) << "byte " << byte;
  }
}

TEST(CredentialEncoding, ReservedCharactersCannotMoveTheHostPortOrPath) {
  const std::string url =
      device::BuildRtspUrl("127.0.0.1", 554, "a@evil:1/x", "p@:/?#[]% ", "/ch1/main");
  EXPECT_EQ(url, "rtsp://a%40evil%3A1%2Fx:p%40%3A%2F%3F%23%5B%5D%25%20@127.0.0.1:554/ch1/main");
  // One '@' only, the one that ends the user information.
  EXPECT_EQ(url.find('@'), url.rfind('@'));
}

}  // namespace
}  // namespace security
