// Keeps credentials out of libavformat's log: its RTSP client may print a
// device URL (for example when a device redirects), and the URL carries the
// user name and password.
#pragma once

#include <string>
#include <string_view>

namespace device {

// `line` with the user information of every "scheme://user:password@host"
// replaced by "***".
std::string MaskUserInfo(std::string_view line);

// Routes libavformat's log through MaskUserInfo to its default output. Once
// per process; later calls change nothing.
void InstallLogMask();

}  // namespace device
