// RTSP addresses of a device: path templates and URLs with credentials.
#pragma once

#include <string>
#include <string_view>

namespace device {

inline constexpr std::string_view kDefaultPathTemplate = "/ch{ch}/{stream}";

// Every byte outside RFC 3986's unreserved set as %XX, so that '@', ':', '/'
// and '%' in a user name or password cannot change the URL's meaning.
std::string PercentEncode(std::string_view text);

// A host is an IPv4 or IPv6 address or a host name: letters, digits, '.', '-'
// and ':' only, so that it cannot carry user information, a port or a path
// into the URL.
bool IsValidHost(std::string_view host);

// A template is usable when it is at most 255 bytes of printable ASCII without
// spaces; an empty one means the default.
bool IsValidPathTemplate(std::string_view pathTemplate);

// {ch} -> channel, {stream} -> main/sub, {streamno} -> 1/2 (stream type 0/1);
// other text stays as it is. A leading '/' is added when missing.
std::string ExpandPath(std::string_view pathTemplate, int channel, int streamType);

// The parts of an absolute rtsp:// URL such as a redirect's Location (user
// information is skipped; the port is 554 when none is given). False when it
// is no such URL, or its host or path could change the meaning of a request.
bool ParseRtspUrl(std::string_view url, std::string* host, int* port, std::string* path);

// rtsp://user:password@host:port/path with the credentials percent-encoded;
// an IPv6 host is put in brackets.
std::string BuildRtspUrl(std::string_view host, int port, std::string_view user,
                         std::string_view password, std::string_view path);

}  // namespace device
