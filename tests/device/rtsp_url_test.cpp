// Addresses of a device: credentials that cannot break the URL, and the path
// template of channel and stream type.
#include "platform/device/rtsp_url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/device/log_mask.h"

namespace device {
namespace {

TEST(RtspUrl, ReservedCharactersInCredentialsArePercentEncoded) {
  EXPECT_EQ(PercentEncode("admin"), "admin");
  EXPECT_EQ(PercentEncode("a@b:c/d%e"), "a%40b%3Ac%2Fd%25e");
  EXPECT_EQ(PercentEncode("sp ace?#[]"), "sp%20ace%3F%23%5B%5D");
  EXPECT_EQ(PercentEncode("\xC3\xA9-._~"), "%C3%A9-._~");
}

TEST(RtspUrl, UrlCarriesEncodedCredentialsHostPortAndPath) {
  EXPECT_EQ(BuildRtspUrl("127.0.0.1", 8000, "admin", "60917", "/ch1/main"),
            "rtsp://admin:60917@127.0.0.1:8000/ch1/main");
  EXPECT_EQ(BuildRtspUrl("10.0.0.2", 554, "u@x", "p:/%", "/ch2/sub"),
            "rtsp://u%40x:p%3A%2F%25@10.0.0.2:554/ch2/sub");
  EXPECT_EQ(BuildRtspUrl("::1", 8000, "", "", "/ch1/main"), "rtsp://[::1]:8000/ch1/main");
}

TEST(RtspUrl, HostsThatWouldReshapeTheUrlAreRefused) {
  EXPECT_TRUE(IsValidHost("127.0.0.1"));
  EXPECT_TRUE(IsValidHost("cam-1.pool.local"));
  EXPECT_TRUE(IsValidHost("fe80::1"));
  EXPECT_FALSE(IsValidHost(""));
  EXPECT_FALSE(IsValidHost("evil@10.0.0.1"));
  EXPECT_FALSE(IsValidHost("10.0.0.1/ch9"));
  EXPECT_FALSE(IsValidHost("10.0.0.1 "));
  EXPECT_FALSE(IsValidHost("[::1]"));
}

TEST(RtspUrl, RedirectLocationsAreTakenApartOrRefused) {
  std::string host;
  std::string path;
  int port = 0;
  ASSERT_TRUE(ParseRtspUrl("RTSP://u:p@10.0.0.9/live/1?x=1", &host, &port, &path));
  EXPECT_EQ(host + " " + std::to_string(port) + " " + path, "10.0.0.9 554 /live/1?x=1");
  ASSERT_TRUE(ParseRtspUrl("rtsp://[fe80::2]:8554", &host, &port, &path));
  EXPECT_EQ(host + " " + std::to_string(port) + " " + path, "fe80::2 8554 /");
  for (const char* refused : {"http://10.0.0.9/x", "rtsp://10.0.0.9:0/x", "rtsp://10.0.0.9:65536/",
                              "rtsp://10.0.0.9:8a/", "rtsp://[fe80::2/x", "rtsp:///x",
                              "rtsp://10.0.0.9/a b", "rtsp://10.0.0.9/a\r\nX: y"}) {
    EXPECT_FALSE(ParseRtspUrl(refused, &host, &port, &path)) << refused;
  }
}

TEST(RtspUrl, DefaultTemplateMapsStreamTypeToMainAndSub) {
  EXPECT_EQ(ExpandPath(kDefaultPathTemplate, 1, 0), "/ch1/main");
  EXPECT_EQ(ExpandPath(kDefaultPathTemplate, 12, 1), "/ch12/sub");
  EXPECT_EQ(ExpandPath("", 3, 0), "/ch3/main");
}

TEST(RtspUrl, TemplatePlaceholdersExpandEverywhere) {
  EXPECT_EQ(ExpandPath("/live/{ch}/{stream}", 2, 1), "/live/2/sub");
  EXPECT_EQ(ExpandPath("/cam{ch}s{streamno}", 1, 0), "/cam1s1");
  EXPECT_EQ(ExpandPath("/cam{ch}s{streamno}", 1, 1), "/cam1s2");
  EXPECT_EQ(ExpandPath("/v?channel={ch}&type={streamno}&n={stream}{stream}", 4, 1),
            "/v?channel=4&type=2&n=subsub");
  EXPECT_EQ(ExpandPath("stream{streamno}", 1, 0), "/stream1");  // leading slash added
  EXPECT_EQ(ExpandPath("/{unknown}/{ch}", 1, 0), "/{unknown}/1");
}

TEST(RtspUrl, TemplatesWithSpacesOrControlCharactersAreRefused) {
  EXPECT_TRUE(IsValidPathTemplate("/ch{ch}/{stream}"));
  EXPECT_TRUE(IsValidPathTemplate(""));
  EXPECT_FALSE(IsValidPathTemplate("/ch 1"));
  EXPECT_FALSE(IsValidPathTemplate("/ch1\r\nX-Injected: 1"));
  EXPECT_FALSE(IsValidPathTemplate(std::string(256, 'a')));
}

TEST(LogMask, CredentialsInUrlsAreMaskedAndEverythingElseKept) {
  EXPECT_EQ(MaskUserInfo("Redirecting to rtsp://admin:60917@10.0.0.2:554/ch1/main\n"),
            "Redirecting to rtsp://***@10.0.0.2:554/ch1/main\n");
  // Encoded reserved characters, and a raw '@' in a password: all of it goes.
  EXPECT_EQ(MaskUserInfo("rtsp://u%40x:p@ss@host/a rtsp://a:b@h:1?x=@"),
            "rtsp://***@host/a rtsp://***@h:1?x=@");
  EXPECT_EQ(MaskUserInfo("Connection to tcp://127.0.0.1:8000?timeout=2000000 failed"),
            "Connection to tcp://127.0.0.1:8000?timeout=2000000 failed");
  EXPECT_EQ(MaskUserInfo("mail me@home, no scheme"), "mail me@home, no scheme");
  EXPECT_EQ(MaskUserInfo("ends at rtsp://"), "ends at rtsp://");
}

TEST(LogMask, PasswordInALongLogLineIsMaskedToo) {
  InstallLogMask();
  // Long enough that a line cut at a fixed length ends inside the password.
  const std::string padding(1000, '.');
  testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_ERROR,
         "%s Redirecting to rtsp://admin:averylongsecretpassword@10.0.0.2/ch1\n", padding.c_str());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("rtsp://***@10.0.0.2/ch1"), std::string::npos);
  EXPECT_EQ(printed.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace device
