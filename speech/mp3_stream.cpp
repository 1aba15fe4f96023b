// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/mp3_stream.h"

#define MPG123_NO_LARGENAME  // off_t is 64 bits here; the plain names are the ones exported
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "speech/shared_library.h"

namespace {

struct Mpg123 {
    decltype(&mpg123_init) init = nullptr;
    decltype(&mpg123_new) create = nullptr;
    decltype(&mpg123_delete) destroy = nullptr;
    decltype(&mpg123_param) param = nullptr;
    decltype(&mpg123_format_none) formatNone = nullptr;
    decltype(&mpg123_format) format = nullptr;
    decltype(&mpg123_open_fd) openFd = nullptr;
    decltype(&mpg123_open_feed) openFeed = nullptr;
    decltype(&mpg123_getformat) getFormat = nullptr;
    decltype(&mpg123_read) read = nullptr;
    decltype(&mpg123_decode) decode = nullptr;
    decltype(&mpg123_seek) seek = nullptr;
    decltype(&mpg123_close) close = nullptr;
    decltype(&mpg123_getstate) getState = nullptr;
    decltype(&mpg123_rates) rates = nullptr;
};

// The decoder, loaded at the first clip; null when libmpg123 is missing.
const Mpg123* Decoder() {
    static const Mpg123* loaded = []() -> const Mpg123* {
        static Mpg123 f;
        void* handle =
            LoadAudioLibrary("LINDQUA_MPG123_LIBRARY", "libmpg123.so.0",
                             {{"mpg123_init", reinterpret_cast<void**>(&f.init)},
                              {"mpg123_new", reinterpret_cast<void**>(&f.create)},
                              {"mpg123_delete", reinterpret_cast<void**>(&f.destroy)},
                              {"mpg123_param", reinterpret_cast<void**>(&f.param)},
                              {"mpg123_format_none", reinterpret_cast<void**>(&f.formatNone)},
                              {"mpg123_format", reinterpret_cast<void**>(&f.format)},
                              {"mpg123_open_fd", reinterpret_cast<void**>(&f.openFd)},
                              {"mpg123_open_feed", reinterpret_cast<void**>(&f.openFeed)},
                              {"mpg123_getformat", reinterpret_cast<void**>(&f.getFormat)},
                              {"mpg123_read", reinterpret_cast<void**>(&f.read)},
                              {"mpg123_decode", reinterpret_cast<void**>(&f.decode)},
                              {"mpg123_seek", reinterpret_cast<void**>(&f.seek)},
                              {"mpg123_close", reinterpret_cast<void**>(&f.close)},
                              {"mpg123_getstate", reinterpret_cast<void**>(&f.getState)},
                              {"mpg123_rates", reinterpret_cast<void**>(&f.rates)}});
        if (!handle) return nullptr;
        // Needed before 1.27, a no-op since; the library stays loaded for good.
        if (f.init() != MPG123_OK) return nullptr;
        return &f;
    }();
    return loaded;
}

std::atomic<int> openStreams{0};

// A handle that prints nothing and skips ID3v2 tags without reading them into
// memory: a tag may be tens of megabytes of padding.
mpg123_handle* NewHandle(const Mpg123& f, long extraFlags) {
    int error = MPG123_OK;
    mpg123_handle* handle = f.create(nullptr, &error);
    if (!handle) return nullptr;
    if (f.param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2 | extraFlags, 0) !=
        MPG123_OK) {
        f.destroy(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace

struct Mp3Stream {
    mpg123_handle* handle = nullptr;
    int fd = -1;
    int playsLeft = 1;
    long rate = 0;
    int channels = 0;
};

namespace {

// Signed 16 bits at the clip's own rate and channels: SDL's resampler, not
// the decoder's crude one, makes them the output's.
bool AllowNativeFormats(const Mpg123& f, mpg123_handle* handle) {
    if (f.formatNone(handle) != MPG123_OK) return false;
    const long* rates = nullptr;
    size_t count = 0;
    f.rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (f.format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
            MPG123_OK)
            return false;
    return count > 0;
}

}  // namespace

Mp3Stream* OpenMp3Stream(const std::string& path, int plays) {
    const Mpg123* f = Decoder();
    if (!f || path.empty()) return nullptr;
    // Our own descriptor, so that it is not inherited by programs we start.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    mpg123_handle* handle = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) handle = NewHandle(*f, 0);
    const bool ready =
        handle && AllowNativeFormats(*f, handle) && f->openFd(handle, fd) == MPG123_OK;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (!ready || f->getFormat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16) {
        if (handle) {
            if (ready) f->close(handle);
            f->destroy(handle);
        }
        close(fd);
        return nullptr;
    }
    ++openStreams;
    return new Mp3Stream{handle, fd, std::max(plays, 1), rate, channels};
}

int Mp3StreamRate(const Mp3Stream* stream) {
    return stream ? int(stream->rate) : 0;
}

int Mp3StreamChannels(const Mp3Stream* stream) {
    return stream ? stream->channels : 0;
}

size_t ReadMp3Frames(Mp3Stream* stream, int16_t* out, size_t frames) {
    const Mpg123* f = Decoder();
    if (!stream || !f) return 0;
    const size_t frameBytes = sizeof(int16_t) * size_t(stream->channels);
    size_t filled = 0;
    while (filled < frames) {
        size_t done = 0;
        const int result =
            f->read(stream->handle, reinterpret_cast<unsigned char*>(out) + filled * frameBytes,
                    (frames - filled) * frameBytes, &done);
        filled += done / frameBytes;
        if (result == MPG123_OK) continue;
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            f->getFormat(stream->handle, &rate, &channels, &encoding);
            // Another format halfway (clips stitched together) ends the clip.
            if (rate == stream->rate && channels == stream->channels) continue;
            stream->playsLeft = 1;
            break;
        }
        // The end, or a stream that broke off: one play is over.
        if (stream->playsLeft <= 1 || f->seek(stream->handle, 0, SEEK_SET) < 0) break;
        --stream->playsLeft;
    }
    return filled;
}

void CloseMp3Stream(Mp3Stream* stream) {
    if (!stream) return;
    if (const Mpg123* f = Decoder()) {
        f->close(stream->handle);
        f->destroy(stream->handle);
    }
    close(stream->fd);
    delete stream;
    --openStreams;
}

int OpenMp3StreamCount() {
    return openStreams.load();
}

bool Mp3DecodesWhole(const Bytes& data) {
    const Mpg123* f = Decoder();
    if (!f || data.empty()) return false;
    // No resync: a frame that is not followed by the next frame's header is an
    // error here, not something to search past.
    mpg123_handle* handle = NewHandle(*f, MPG123_NO_RESYNC);
    if (!handle) return false;
    bool whole = f->openFeed(handle) == MPG123_OK;
    std::vector<unsigned char> output(1 << 16);
    size_t decoded = 0;
    // Fed in blocks, so that the decoder never holds a copy of a large clip.
    constexpr size_t kBlock = 1 << 16;
    for (size_t offset = 0; whole && offset < data.size(); offset += kBlock) {
        const size_t block = std::min(kBlock, data.size() - offset);
        const unsigned char* input = data.data() + offset;
        size_t inputSize = block;
        for (;;) {
            size_t done = 0;
            const int result =
                f->decode(handle, input, inputSize, output.data(), output.size(), &done);
            input = nullptr;
            inputSize = 0;
            decoded += done;
            if (result == MPG123_NEED_MORE) break;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT && result != MPG123_DONE) {
                whole = false;
                break;
            }
        }
    }
    // What the decoder still holds is a frame that was cut short, unless it is
    // exactly an ID3v1 tag at the end.
    long left = -1;
    double ignored = 0;
    if (whole && f->getState(handle, MPG123_BUFFERFILL, &left, &ignored) != MPG123_OK)
        whole = false;
    const bool tagLeft = left == 128 && data.size() >= 128 &&
                         std::memcmp(data.data() + data.size() - 128, "TAG", 3) == 0;
    whole = whole && decoded > 0 && (left == 0 || tagLeft);
    f->close(handle);
    f->destroy(handle);
    return whole;
}
