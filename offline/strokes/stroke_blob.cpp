// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/strokes/stroke_blob.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

void PutU16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

bool PutCoordinate(Bytes& out, double v) {
    const double scaled = std::round(v * kStrokeBlobScale);
    if (!(scaled >= std::numeric_limits<int16_t>::min() &&
          scaled <= std::numeric_limits<int16_t>::max()))
        return false;
    PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(scaled)));
    return true;
}

bool PutPoint(Bytes& out, const StrokePoint& p) {
    return PutCoordinate(out, p.x) && PutCoordinate(out, p.y);
}

class Reader {
public:
    explicit Reader(std::string_view blob) : blob_(blob) {}
    bool U16(uint16_t* v) {
        if (blob_.size() - at_ < 2) return false;
        *v = static_cast<uint16_t>(static_cast<unsigned char>(blob_[at_]) |
                                   (static_cast<unsigned char>(blob_[at_ + 1]) << 8));
        at_ += 2;
        return true;
    }
    bool Point(StrokePoint* p) {
        uint16_t x = 0;
        uint16_t y = 0;
        if (!U16(&x) || !U16(&y)) return false;
        p->x = static_cast<int16_t>(x) / kStrokeBlobScale;
        p->y = static_cast<int16_t>(y) / kStrokeBlobScale;
        return true;
    }
    bool Byte(char* c) {
        if (at_ >= blob_.size()) return false;
        *c = blob_[at_++];
        return true;
    }
    bool AtEnd() const { return at_ == blob_.size(); }
    size_t Left() const { return blob_.size() - at_; }

private:
    std::string_view blob_;
    size_t at_ = 0;
};

constexpr size_t kMaxCount = std::numeric_limits<uint16_t>::max();

}  // namespace

Bytes EncodeStrokeBlob(const StrokeData& strokes) {
    if (strokes.empty() || strokes.size() > kMaxCount) return {};
    Bytes out;
    PutU16(out, static_cast<uint16_t>(strokes.size()));
    for (const Stroke& s : strokes) {
        if (s.outline.size() > kMaxCount || s.median.size() > kMaxCount || s.median.size() < 2)
            return {};
        PutU16(out, static_cast<uint16_t>(s.outline.size()));
        PutU16(out, static_cast<uint16_t>(s.median.size()));
        for (const PathCommand& c : s.outline) {
            if (PathCommandPoints(c.op) < 0) return {};
            out.push_back(static_cast<unsigned char>(c.op));
        }
        for (const PathCommand& c : s.outline)
            for (int k = 0; k < PathCommandPoints(c.op); ++k)
                if (!PutPoint(out, c.p[k])) return {};
        for (const StrokePoint& p : s.median)
            if (!PutPoint(out, p)) return {};
    }
    return out;
}

std::optional<StrokeData> DecodeStrokeBlob(std::string_view blob) {
    Reader in(blob);
    uint16_t count = 0;
    // Counts are checked against the bytes left before anything is made of them.
    if (!in.U16(&count) || count == 0 || in.Left() < count * size_t{4}) return std::nullopt;
    StrokeData strokes(count);
    for (Stroke& s : strokes) {
        uint16_t commands = 0;
        uint16_t points = 0;
        if (!in.U16(&commands) || !in.U16(&points) || points < 2 ||
            in.Left() < commands + points * size_t{4})
            return std::nullopt;
        s.outline.resize(commands);
        for (PathCommand& c : s.outline)
            if (!in.Byte(&c.op) || PathCommandPoints(c.op) < 0) return std::nullopt;
        for (PathCommand& c : s.outline)
            for (int k = 0; k < PathCommandPoints(c.op); ++k)
                if (!in.Point(&c.p[k])) return std::nullopt;
        s.median.resize(points);
        for (StrokePoint& p : s.median)
            if (!in.Point(&p)) return std::nullopt;
    }
    if (!in.AtEnd()) return std::nullopt;
    return strokes;
}
