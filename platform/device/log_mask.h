// Keeps credentials out of FFmpeg's log. The layer's own RTSP client never
// logs a device URL, but the muxer and the libraries under it log through
// av_log, and a URL there would carry the user name and password: every line
// goes through the mask first.
#pragma once

#include <string>
#include <string_view>

namespace device {

// `line` with the user information of every "scheme://user:password@host"
// replaced by "***".
std::string MaskUserInfo(std::string_view line);

// Routes FFmpeg's log through MaskUserInfo to its default output. Once
// per process; later calls change nothing.
void InstallLogMask();

}  // namespace device
