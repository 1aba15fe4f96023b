// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The delimited-text extraction against its algorithm written out over the
// plain searches. Input: flags, start, maxLength; then text, front, back,
// prefix, suffix.
#include <optional>

#include "fuzz_input.h"
#include "reference_walk.h"
#include "text/extract.h"
#include "text/primitives.h"

namespace {

// Counts hook calls for the whole process, so it has to be zeroed before the call being measured.
int processEventsCalls = 0;

// found also counts pieces that maxLength kept out of kept, so it can exceed kept.size().
struct Pieces {
    TextArray kept;
    int found = 0;
};

// Positions are 1-based, hence the "- 1" in substr. The next search resumes right after the front
// delimiter, not after the back one, so pieces can overlap: "[a[b]" with "[" and "]" gives "a[b"
// and then "b".
Pieces ReferenceBetweenAll(const Text& text, const Text& front, const Text& back, bool fold,
                           int maxLength, const Text& prefix, const Text& suffix, bool withFront,
                           bool withBack, int start) {
    Pieces pieces;
    // An empty front would add nothing to pos, so the loop might never advance.
    if (front.empty()) return pieces;
    int pos = start;
    for (;;) {
        const int f = reference::Find(text, front, pos, fold);
        if (f == -1) break;
        pos = f + static_cast<int>(front.size());
        const int b = reference::Find(text, back, pos, fold);
        if (b == -1) break;
        Text item = prefix + text.substr(static_cast<size_t>(pos) - 1, b - pos) + suffix;
        // Added outside the prefix and suffix, giving front + prefix + piece + suffix + back.
        if (withFront) item = front + item;
        if (withBack) item += back;
        ++pieces.found;
        // The limit is strict and covers the decorated item: 5 keeps at most 4 bytes, 0 means no
        // limit, and a negative value keeps nothing.
        if (maxLength == 0 || static_cast<int>(item.size()) < maxLength)
            pieces.kept.push_back(item);
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProcessEventsHook([] { ++processEventsCalls; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 3);
    const bool ignoreCase = in.Flag(0, 0), withFront = in.Flag(0, 1), withBack = in.Flag(0, 2);
    const int start = in.Int(1);
    const int maxLength = in.Flag(0, 3) ? in.Int(2) : 0;
    // Each Field() call moves the reader on, so this order is the seed layout.
    const Text text = in.Field(), front = in.Field(), back = in.Field();
    const Text prefix = in.Field(), suffix = in.Field();

    // The stale entry makes the comparison fail if old contents survive the call.
    TextArray results = {"left over"};
    processEventsCalls = 0;
    const int n = TextBetweenAll(text, front, back, results, ignoreCase, maxLength, prefix, suffix,
                                 withFront, withBack, start);
    const Pieces expected = ReferenceBetweenAll(text, front, back, ignoreCase, maxLength, prefix,
                                                suffix, withFront, withBack, start);
    FUZZ_CHECK(results == expected.kept);
    FUZZ_CHECK(n == static_cast<int>(results.size()));
    // Dropped pieces count too: two found and one kept still means six calls.
    FUZZ_CHECK(processEventsCalls == 3 * expected.found);

    // TextBetween: the first piece, "#引号" standing for a double quote.
    const Text quote = "#\xD2\xFD\xBA\xC5";
    const Text f = reference::Replace(front, quote, "\"", std::nullopt, std::nullopt, true);
    const Text b = reference::Replace(back, quote, "\"", std::nullopt, std::nullopt, true);
    Text first;
    if (const int p = reference::Find(text, f, start, ignoreCase); p != -1) {
        const int q = p + static_cast<int>(f.size());
        if (const int e = reference::Find(text, b, q, ignoreCase); e != -1)
            first = text.substr(static_cast<size_t>(q) - 1, e - q);
    }
    FUZZ_CHECK(TextBetween(text, front, back, start, ignoreCase) == first);

    // TextBefore: a negative start searches backwards within the first L - k bytes.
    int p;
    if (start < 0) {
        // Widened first, since negating INT_MIN overflows an int. With 10 bytes, start -3 gives
        // from = 8, -1 gives 11 (the whole text), and -10 gives 1, which is no match.
        long long k = -static_cast<long long>(start);
        if (k == 1) k = 0;
        const long long from = static_cast<long long>(text.size()) - k + 1;
        p = from <= 1 ? -1
                      : reference::FindReverse(text, front, static_cast<int>(from), ignoreCase);
    } else {
        p = reference::Find(text, front, start, ignoreCase);
    }
    const Text before = p == -1 ? Text() : text.substr(0, static_cast<size_t>(p) - 1);
    FUZZ_CHECK(TextBefore(text, front, start, ignoreCase) == before);
    return 0;
}
