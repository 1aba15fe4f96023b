// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/primitives.h"

#include <string.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

using Byte = unsigned char;

inline bool IsLead(Byte c) {
    return c >= 0x80;
}
inline Byte FoldAscii(Byte c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Byte>(c + 32) : c;
}
inline bool IsAsciiLetter(Byte c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Compares needle with the bytes at s, folding ASCII case only on single-byte
// characters: the second byte of a GBK character is compared exactly, so "乤"
// (81 61) never matches 81 41.
bool FoldEqual(const Byte* s, const Byte* n, size_t len) {
    size_t i = 0;
    while (i < len) {
        if (IsLead(n[i])) {
            if (s[i] != n[i]) return false;
            if (i + 1 < len && s[i + 1] != n[i + 1]) return false;
            i += 2;
        } else {
            if (FoldAscii(s[i]) != FoldAscii(n[i])) return false;
            ++i;
        }
    }
    return true;
}

// Finds the next offset >= pos in s[0, end) where a byte equal to c, ignoring
// ASCII case, stands. Keeps the next hit of each case so that every memchr
// scans fresh bytes only.
class FoldByteScanner {
public:
    FoldByteScanner(const Byte* s, size_t end, Byte c)
        : s_(s), end_(end), lower_(FoldAscii(c)), upper_(static_cast<Byte>(FoldAscii(c) - 32)) {}

    size_t Next(size_t pos) {
        if (pos >= end_) return kNone;
        if (nextLower_ == kUnknown || (nextLower_ != kNone && nextLower_ < pos))
            nextLower_ = Scan(pos, lower_);
        if (nextUpper_ == kUnknown || (nextUpper_ != kNone && nextUpper_ < pos))
            nextUpper_ = Scan(pos, upper_);
        return std::min(nextLower_, nextUpper_);
    }

private:
    static constexpr size_t kUnknown = kNone - 1;

    size_t Scan(size_t pos, Byte c) const {
        const void* hit = std::memchr(s_ + pos, c, end_ - pos);
        return hit ? static_cast<size_t>(static_cast<const Byte*>(hit) - s_) : kNone;
    }

    const Byte* s_;
    size_t end_;
    Byte lower_, upper_;
    size_t nextLower_ = kUnknown, nextUpper_ = kUnknown;
};

// The character walk's search: the first offset m >= origin with m a character
// start of a walk that begins at origin and needle matching wholly inside
// s[0, end). kNone when there is none.
//
// Candidates come from memmem/memchr. Whether a candidate c is a character
// start is decided locally: a byte below 0x80 always ends a character, so the
// byte after it is a character start; counting the run of lead-range bytes in
// front of c (back to that point, or to the last start already known) gives
// the answer by its parity. Each byte is looked at a bounded number of times,
// so a search is linear in the bytes it passes.
size_t WalkFind(const Byte* s, size_t end, size_t origin, const Byte* n, size_t nlen, bool fold) {
    if (nlen == 0 || origin >= end || end - origin < nlen) return kNone;
    const size_t last = end - nlen;  // the last offset where a match fits

    bool folding = false;
    if (fold) {
        for (size_t i = 0; i < nlen; ++i) {
            if (IsLead(n[i])) {
                ++i;
            } else if (IsAsciiLetter(n[i])) {
                folding = true;
                break;
            }
        }
    }

    size_t known = origin;  // a character start of the walk, never after pos
    size_t pos = origin;
    FoldByteScanner scanner(s, last + 1, n[0]);
    while (pos <= last) {
        size_t c;
        if (!folding) {
            const void* hit = memmem(s + pos, end - pos, n, nlen);
            if (!hit) return kNone;
            c = static_cast<size_t>(static_cast<const Byte*>(hit) - s);
        } else {
            c = IsAsciiLetter(n[0]) ? scanner.Next(pos) : [&] {
                const void* hit = std::memchr(s + pos, n[0], last + 1 - pos);
                return hit ? static_cast<size_t>(static_cast<const Byte*>(hit) - s) : kNone;
            }();
            if (c == kNone) return kNone;
        }
        size_t q = c;
        while (q > known && IsLead(s[q - 1])) --q;
        if ((c - q) % 2 == 0) {
            // c is a character start.
            if (!folding || FoldEqual(s + c, n, nlen)) return c;
            known = c;
            pos = c + 1;
        } else {
            // c is the second byte of a character; the next one starts after it.
            known = c + 1;
            pos = c + 1;
        }
    }
    return kNone;
}

inline const Byte* Data(const Text& t) {
    return reinterpret_cast<const Byte*>(t.data());
}

inline bool IsSpaceAt(const Text& t, size_t i) {
    const Byte c = static_cast<Byte>(t[i]);
    if (c == 0x20) return true;
    return c == 0xA1 && i + 1 < t.size() && static_cast<Byte>(t[i + 1]) == 0xA1;
}

// Length of the text without a final lead byte that has no second byte.
size_t WalkedLength(const Text& t) {
    size_t i = 0;
    const size_t len = t.size();
    while (i < len) {
        if (IsLead(static_cast<Byte>(t[i]))) {
            if (i + 1 >= len) return i;
            i += 2;
        } else {
            ++i;
        }
    }
    return len;
}

std::function<void()>& ProcessEventsHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

int TextLength(const Text& text) {
    return static_cast<int>(text.size());
}

Text TextLeft(const Text& text, int n) {
    if (n <= 0) return {};
    return text.substr(0, std::min(static_cast<size_t>(n), text.size()));
}

Text TextRight(const Text& text, int n) {
    if (n <= 0) return {};
    const size_t k = std::min(static_cast<size_t>(n), text.size());
    return text.substr(text.size() - k);
}

Text TextMid(const Text& text, int start, int n) {
    if (start < 1 || n <= 0 || static_cast<size_t>(start) > text.size()) return {};
    return text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n));
}

int TextFind(const Text& text, const Text& needle, std::optional<int> start, bool ignoreCase) {
    const size_t b = (start && *start > 1) ? static_cast<size_t>(*start) - 1 : 0;
    if (needle.empty() || b >= text.size()) return -1;
    const size_t m = WalkFind(Data(text), text.size(), b, Data(needle), needle.size(), ignoreCase);
    return m == kNone ? -1 : static_cast<int>(m) + 1;
}

int TextFindReverse(const Text& text, const Text& needle, std::optional<int> start,
                    bool ignoreCase) {
    size_t b = text.size();
    if (start) b = *start > 1 ? static_cast<size_t>(*start) - 1 : 0;
    const size_t range = std::min(b, text.size());
    if (needle.empty() || range == 0) return -1;
    const Byte* s = Data(text);
    size_t found = kNone;
    size_t origin = 0;
    for (;;) {
        const size_t m = WalkFind(s, range, origin, Data(needle), needle.size(), ignoreCase);
        if (m == kNone) break;
        found = m;
        // Matches may overlap: the walk moves on by one character only.
        origin = m + (IsLead(s[m]) ? 2 : 1);
    }
    return found == kNone ? -1 : static_cast<int>(found) + 1;
}

Text TextReplace(const Text& text, const Text& find, const Text& replacement,
                 std::optional<int> start, std::optional<int> count, bool caseSensitive) {
    const size_t b = (start && *start > 1) ? static_cast<size_t>(*start) - 1 : 0;
    if (text.empty() || find.empty() || b >= text.size() || (count && *count == 0)) return text;
    const Byte* s = Data(text);
    int left = count.value_or(-1);  // a negative count never reaches 0
    Text out;
    out.reserve(text.size());
    out.append(text, 0, b);
    size_t pos = b;
    while (left != 0) {
        const size_t m = WalkFind(s, text.size(), pos, Data(find), find.size(), !caseSensitive);
        if (m == kNone) break;
        out.append(text, pos, m - pos);
        out.append(replacement);
        pos = m + find.size();
        if (left > 0) --left;
    }
    out.append(text, pos, Text::npos);
    return out;
}

TextArray TextSplit(const Text& text, const Text& delimiter, std::optional<int> maxCount) {
    TextArray parts;
    const int limit = maxCount ? std::max(*maxCount, 0) : -1;
    if (text.empty() || limit == 0) return parts;
    if (delimiter.empty()) {
        parts.push_back(text);
        return parts;
    }
    const Byte* s = Data(text);
    size_t pos = 0;
    for (;;) {
        const size_t m = WalkFind(s, text.size(), pos, Data(delimiter), delimiter.size(), false);
        if (m == kNone) break;
        parts.emplace_back(text, pos, m - pos);
        pos = m + delimiter.size();
        if (limit > 0 && static_cast<int>(parts.size()) >= limit) return parts;
    }
    if (pos < text.size()) parts.emplace_back(text, pos, Text::npos);
    return parts;
}

Text TextTrim(const Text& text) {
    const size_t len = WalkedLength(text);
    size_t i = 0;
    while (i < len && IsSpaceAt(text, i)) i += static_cast<Byte>(text[i]) == 0x20 ? 1 : 2;
    const size_t first = i;
    size_t runStart = kNone;  // where the current run of spaces began
    while (i < len) {
        if (IsSpaceAt(text, i)) {
            if (runStart == kNone) runStart = i;
            i += static_cast<Byte>(text[i]) == 0x20 ? 1 : 2;
        } else {
            runStart = kNone;
            i += IsLead(static_cast<Byte>(text[i])) ? 2 : 1;
        }
    }
    const size_t stop = runStart == kNone ? len : runStart;
    return text.substr(first, stop - first);
}

Text TextRemoveSpaces(const Text& text) {
    const size_t len = WalkedLength(text);
    Text out;
    out.reserve(len);
    size_t i = 0;
    while (i < len) {
        const Byte c = static_cast<Byte>(text[i]);
        if (IsSpaceAt(text, i)) {
            i += c == 0x20 ? 1 : 2;
        } else if (IsLead(c)) {
            out.append(text, i, 2);
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
    return out;
}

namespace {
Text MapAsciiLetters(const Text& text, Byte from, Byte to, int delta) {
    Text out = text;
    size_t i = 0;
    while (i < out.size()) {
        const Byte c = static_cast<Byte>(out[i]);
        if (IsLead(c)) {
            i += 2;  // both bytes of a GBK character stay as they are
            continue;
        }
        if (c >= from && c <= to) out[i] = static_cast<char>(c + delta);
        ++i;
    }
    return out;
}
}  // namespace

Text TextToLower(const Text& text) {
    return MapAsciiLetters(text, 'A', 'Z', 32);
}

Text TextToUpper(const Text& text) {
    return MapAsciiLetters(text, 'a', 'z', -32);
}

int CharCode(const Text& text, int pos) {
    if (pos < 1 || static_cast<size_t>(pos) > text.size()) return 0;
    return static_cast<signed char>(text[static_cast<size_t>(pos) - 1]);
}

Text CharFromCode(int code) {
    const char c = static_cast<char>(code & 0xFF);
    if (c == 0) return {};
    return Text(1, c);
}

int TextToInt(const Text& text) {
    // Full-width forms A3 A1..A3 FE and the ideographic space read as ASCII.
    Text plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Byte c = static_cast<Byte>(text[i]);
        if (IsLead(c) && i + 1 < text.size()) {
            const Byte t = static_cast<Byte>(text[i + 1]);
            if (c == 0xA3 && t >= 0xA1 && t <= 0xFE)
                plain.push_back(static_cast<char>(t - 0xA1 + 0x21));
            else if (c == 0xA1 && t == 0xA1)
                plain.push_back(' ');
            else
                plain.append(text, i, 2);
            i += 2;
        } else {
            plain.push_back(static_cast<char>(c));
            ++i;
        }
    }
    size_t i = 0;
    while (i < plain.size() && (plain[i] == ' ' || (plain[i] >= '\t' && plain[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) negative = plain[i++] == '-';
    int64_t value = 0;
    for (; i < plain.size() && plain[i] >= '0' && plain[i] <= '9'; ++i) {
        value = value * 10 + (plain[i] - '0');
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // Out of range saturates instead of wrapping.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

Bytes TextToBytes(const Text& text) {
    return Bytes(text.begin(), text.end());
}

Text BytesToText(const Bytes& bytes) {
    if (bytes.empty()) return {};
    // memchr and one block copy: pages of hundreds of KB pass through here.
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const void* zero = std::memchr(data, 0, bytes.size());
    const size_t n = zero ? static_cast<const char*>(zero) - data : bytes.size();
    return Text(data, n);
}

Text BytesReadText(const Bytes& bytes) {
    return BytesToText(bytes);
}

int BytesLength(const Bytes& bytes) {
    return static_cast<int>(bytes.size());
}

Bytes BytesLeft(const Bytes& bytes, int n) {
    if (n <= 0) return {};
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(
                                                    static_cast<size_t>(n), bytes.size())));
}

Bytes BytesMid(const Bytes& bytes, int start, int n) {
    const size_t b = start > 1 ? static_cast<size_t>(start) - 1 : 0;
    if (n <= 0 || b >= bytes.size()) return {};
    const size_t k = std::min(static_cast<size_t>(n), bytes.size() - b);
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(b),
                 bytes.begin() + static_cast<ptrdiff_t>(b + k));
}

Bytes BlankBytes(int n) {
    return n > 0 ? Bytes(static_cast<size_t>(n), 0) : Bytes{};
}

Text BlankText(int n) {
    return n > 0 ? Text(static_cast<size_t>(n), ' ') : Text{};
}

Bytes PointerToBytes(const void* address, int n) {
    if (!address || n <= 0) return {};
    const Byte* p = static_cast<const Byte*>(address);
    return Bytes(p, p + n);
}

int BitAnd(std::initializer_list<int> values) {
    int r = -1;
    for (int v : values) r &= v;
    return r;
}

int BitOr(std::initializer_list<int> values) {
    int r = 0;
    for (int v : values) r |= v;
    return r;
}

int ShiftRight(int value, int n) {
    return value >> (((n % 32) + 32) % 32);
}

void ProcessEvents() {
    if (!ProcessEventsHook()) return;
    // A copy, so that a handler run inside may install another hook safely.
    const std::function<void()> hook = ProcessEventsHook();
    hook();
}

void SetProcessEventsHook(std::function<void()> hook) {
    ProcessEventsHook() = std::move(hook);
}

Text TextConcat(std::initializer_list<Text> parts) {
    size_t total = 0;
    for (const Text& p : parts) total += p.size();
    Text out;
    out.reserve(total);
    for (const Text& p : parts) out.append(p);
    return out;
}

Bytes BytesConcat(std::initializer_list<Bytes> parts) {
    size_t total = 0;
    for (const Bytes& p : parts) total += p.size();
    Bytes out;
    out.reserve(total);
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

int TextCompare(const Text& a, const Text& b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int BytesCompare(const unsigned char* a, const unsigned char* b, int n) {
    if (n <= 0 || a == b) return 0;
    if (!a || !b) return a ? 1 : -1;
    const int c = std::memcmp(a, b, static_cast<size_t>(n));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TextArrayAppend(TextArray& array, const Text& text) {
    array.push_back(text);
}

int ArrayCount(const TextArray& array) {
    return static_cast<int>(array.size());
}
