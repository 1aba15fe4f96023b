// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clip_audio.h"

#include <mpg123.h>

#include <cstdint>
#include <fstream>

Clip DecodeMp3(const Bytes& mp3) {
    Clip clip;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return clip;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_MONO, 0.0);
    mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO, MPG123_ENC_SIGNED_16);
    bool ok =
        mpg123_open_feed(mh) == MPG123_OK && mpg123_feed(mh, mp3.data(), mp3.size()) == MPG123_OK;
    std::vector<unsigned char> buffer(16384);
    while (ok) {
        size_t done = 0;
        const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        const short* s = reinterpret_cast<const short*>(buffer.data());
        clip.samples.insert(clip.samples.end(), s, s + done / sizeof(short));
        if (rc == MPG123_NEW_FORMAT) {
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &clip.sampleRate, &channels, &encoding);
        } else if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) {
            break;
        } else if (rc != MPG123_OK) {
            ok = false;
        }
    }
    mpg123_delete(mh);
    if (!ok || clip.samples.empty()) clip = {};
    return clip;
}

namespace {
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

bool WriteWav(const std::string& path, const Clip& clip) {
    if (clip.sampleRate <= 0) return false;
    const auto dataBytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    const auto rate = static_cast<std::uint32_t>(clip.sampleRate);
    std::string out = "RIFF";
    PutLittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // mono
    PutLittleEndian(out, rate, 4);
    PutLittleEndian(out, rate * 2, 4);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 16, 2);
    out += "data";
    PutLittleEndian(out, dataBytes, 4);
    for (short s : clip.samples) PutLittleEndian(out, static_cast<std::uint16_t>(s), 2);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return file.write(out.data(), static_cast<std::streamsize>(out.size())) && file.flush();
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return file.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size())) &&
           file.flush();
}
