// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/write_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "speech/system_path.h"

namespace {

std::string RandomHex() {
    unsigned char raw[8] = {};
    if (getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw)) {
        // No entropy at hand: the O_EXCL open still keeps names apart.
        unsigned long mix = (unsigned long)getpid() ^ (unsigned long)(uintptr_t)&raw;
        for (unsigned char& b : raw) b = (unsigned char)(mix >>= 3);
    }
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : raw) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

bool WriteAll(int fd, const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Makes a new file of mode 0600 and a fresh name in folder ("" or ending in
// "/"); its descriptor and *path, or -1.
int NewPrivateFile(const std::string& folder, std::string* path) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        *path = folder + ".lindqua-" + RandomHex() + ".part";
        const int fd =
            open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes a new file of mode 0600 beside target, lets fill write it, and puts
// it in place: renamed over whatever is there, or, with keepExisting, linked
// only where nothing is (link, like rename, never follows a symlink).
bool PlaceNewFile(const std::string& target, const std::function<bool(int)>& fill,
                  bool keepExisting) {
    if (target.empty() || target.back() == '/') return false;
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

    std::string temporary;
    const int fd = NewPrivateFile(folder, &temporary);
    if (fd < 0) return false;
    bool written = fill(fd) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && keepExisting) {
        written = link(temporary.c_str(), target.c_str()) == 0;
        unlink(temporary.c_str());
        return written;
    }
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool CopyAll(int from, int to) {
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        const ssize_t n = read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        block.resize(size_t(n));
        if (!WriteAll(to, block)) return false;
        block.resize(1 << 16);
    }
}

}  // namespace

bool WriteFileAtomic(const Text& path, const Bytes& bytes) {
    return WriteSystemFileAtomic(ToSystemPath(path), bytes);
}

bool CopyFileAtomic(const Text& source, const Text& target, bool failIfExists) {
    return CopySystemFileAtomic(ToSystemPath(source), ToSystemPath(target), failIfExists);
}

bool WriteSystemFileAtomic(const std::string& path, const Bytes& bytes) {
    return PlaceNewFile(
        path, [&bytes](int fd) { return WriteAll(fd, bytes); }, false);
}

std::string WritePrivateFile(const std::string& folder, const Bytes& bytes) {
    if (folder.empty() || folder.back() != '/') return {};
    std::string path;
    const int fd = NewPrivateFile(folder, &path);
    if (fd < 0) return {};
    const bool written = WriteAll(fd, bytes);
    if (close(fd) == 0 && written) return path;
    unlink(path.c_str());
    return {};
}

bool CopySystemFileAtomic(const std::string& from, const std::string& target, bool failIfExists) {
    if (from.empty()) return false;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    const bool copied = fstat(in, &st) == 0 && S_ISREG(st.st_mode) &&
                        PlaceNewFile(
                            target, [in](int fd) { return CopyAll(in, fd); }, failIfExists);
    close(in);
    return copied;
}
