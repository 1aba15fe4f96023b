// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/host_setting.h"

#include <strings.h>

#include <algorithm>

#include "text/host_name.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHostByte(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(ch) || c == '-' ||
           c == '_' || c == '.' || c >= 0x80;
}

HostSetting Refused(std::string why) {
    return {{}, std::move(why)};
}

}  // namespace

std::string ControlCharacterFault(const std::string& value) {
    const bool control = std::any_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
    return control ? "it holds a control character" : "";
}

HostSetting ReadHostSetting(const std::string& utf8) {
    if (std::string fault = ControlCharacterFault(utf8); !fault.empty()) return Refused(fault);
    if (utf8.find("://") != std::string::npos || strncasecmp(utf8.c_str(), "http:", 5) == 0 ||
        strncasecmp(utf8.c_str(), "https:", 6) == 0)
        return Refused("it is an address with a scheme; give the host alone");
    if (utf8.find('@') != std::string::npos) return Refused("it holds a user name");
    if (utf8.find_first_of("/?#\\") != std::string::npos)
        return Refused("it holds a path, a query or a fragment");
    const size_t colon = utf8.find(':');
    if (colon != std::string::npos && utf8.find(':', colon + 1) != std::string::npos)
        return Refused("it holds more than one port");
    const std::string host = utf8.substr(0, colon);
    if (host.empty()) return Refused("it has no host");
    if (!std::all_of(host.begin(), host.end(), IsHostByte))
        return Refused("its host holds characters no host name has");
    std::string port;
    if (colon != std::string::npos) {
        port = utf8.substr(colon + 1);
        const bool digits =
            !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), IsDigit);
        if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
            return Refused("its port is not a number from 1 to 65535");
    }
    const std::optional<std::string> ascii = HostNameFromUtf8(host);
    if (!ascii) return Refused("its host is no valid host name");
    return {port.empty() ? *ascii : *ascii + ":" + port, ""};
}
