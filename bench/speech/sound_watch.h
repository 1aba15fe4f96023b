// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Watches the file that SDL's disk driver writes for the first sound after a
// moment: shared by the read-aloud benchmark and its probe.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

class SoundWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLoud = 256;  // a sample above this is sound

    // From the file's current end on.
    explicit SoundWatch(const std::string& file) : file_(file) {
        int fd = open(file_.c_str(), O_RDONLY);
        if (fd >= 0) {
            offset_ = lseek(fd, 0, SEEK_END);
            close(fd);
        }
    }
    // Microseconds from start to the first loud sample written; -1 after 5 s.
    double Until(Clock::time_point start) {
        int fd = -1;
        std::vector<unsigned char> block(1 << 16);
        while (Clock::now() - start < std::chrono::seconds(5)) {
            if (fd < 0) fd = open(file_.c_str(), O_RDONLY);
            ssize_t n = fd < 0 ? 0 : pread(fd, block.data(), block.size(), offset_);
            if (n > 0) {
                auto seen = Clock::now();
                size_t whole = size_t(n) & ~size_t(1);
                for (size_t i = 0; i < whole; i += 2) {
                    int sample = int16_t(uint16_t(block[i] | block[i + 1] << 8));
                    if (std::abs(sample) > kLoud) {
                        close(fd);
                        return std::chrono::duration<double, std::micro>(seen - start).count();
                    }
                }
                offset_ += off_t(whole);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        if (fd >= 0) close(fd);
        return -1;
    }

private:
    std::string file_;
    off_t offset_ = 0;
};
