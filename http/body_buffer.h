// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A response body as it arrives, kept within a bound. Internal to the HTTP
// library.
#pragma once

#include <cstddef>
#include <vector>

#include "text/types.h"

class BodyBuffer {
public:
    explicit BodyBuffer(size_t limit) : m_limit(limit) {}
    ~BodyBuffer();
    BodyBuffer(const BodyBuffer&) = delete;
    BodyBuffer& operator=(const BodyBuffer&) = delete;

    // Room for an announced length, made before the first byte; a length over
    // the bound is refused (false) and nothing is kept.
    bool Expect(size_t announced);
    // Appends n bytes; false, keeping nothing more, when the body would pass
    // the bound or memory runs out.
    bool Append(const unsigned char* data, size_t n);
    size_t size() const { return m_size; }
    // The body as one Bytes. What came beyond the announced room was kept in
    // blocks of its own, each given back as soon as it is copied, so the
    // peak stays near the body's size plus one block, never twice the body.
    // Throws std::bad_alloc when even that much memory is not to be had.
    Bytes Take();

private:
    struct Block {
        unsigned char* data;
        size_t size, used;
    };
    bool Grow(size_t wanted);
    void Release();

    size_t m_limit;
    size_t m_size = 0;
    Bytes m_front;  // the announced room, filled first
    std::vector<Block> m_blocks;
};
