// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/clip_audio.h"

#include <cctype>
#include <string_view>

#include "speech/mp3_stream.h"

namespace {

bool StartsWithName(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    return true;
}

}  // namespace

bool LooksLikeMp3(const Bytes& bytes) {
    if (bytes.size() >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') return true;
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    const int version = (bytes[1] >> 3) & 3;  // 1 is reserved
    const int layer = (bytes[1] >> 1) & 3;    // 0 is reserved (and ADTS, not MPEG audio)
    const int bitrate = bytes[2] >> 4;        // 15 is invalid
    const int rate = (bytes[2] >> 2) & 3;     // 3 is reserved
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool ArrivedWhole(const Bytes& body, const Text& responseHeaders) {
    std::string_view rest = responseHeaders;
    while (!rest.empty()) {
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (!StartsWithName(line, "content-length:")) continue;
        std::string_view value = line.substr(15);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        if (value.empty() || value.size() > 18) return false;
        unsigned long long announced = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return false;
            announced = announced * 10 + unsigned(c - '0');
        }
        return announced == body.size();
    }
    return true;
}

int ResponseStatus(const Text& responseHeaders) {
    const std::string_view line =
        std::string_view(responseHeaders).substr(0, responseHeaders.find("\r\n"));
    if (line.substr(0, 5) != "HTTP/") return 0;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return line.size() == space + 4 || line[space + 4] == ' ' ? status : 0;
}

bool IsWholeClip(const Bytes& body, const Text& responseHeaders, bool transferEnded) {
    return transferEnded && ResponseStatus(responseHeaders) == 200 && LooksLikeMp3(body) &&
           ArrivedWhole(body, responseHeaders) && Mp3PlaysThrough(body);
}
