// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one-pass UTF-8 to 936 path against the converters' whole-string path:
// random mixes of ASCII, Chinese, other BMP characters, characters beyond the
// BMP, byte-order marks, zeros and malformed sequences, every BMP character,
// and several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "samples.h"
#include "text/charset.h"
#include "text/unicode_convert.h"

namespace {

// Compares the conversions under test with a slower reference built from DecodeToUtf16 and
// EncodeFromUtf16, and expects identical bytes. RandomInput joins weighted pieces from kPieces,
// well formed or broken, into one string. That string goes to Utf8ToGbk and WholeStringGbk, or to
// DecodeCharset and WholeStringDecode. Failures print the input in hex, and the first random test
// also names the pieces. Fixed seeds keep the inputs repeatable with a given standard library.
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Shifts bind tighter than the bitwise or. U+4E2D gives E0 | 4 = E4, then 80 | 38 = B8,
        // then 80 | 2D = AD. Surrogates are not rejected here, so callers keep them out of their
        // ranges.
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// What the converters give for whole strings: decoded, a leading mark dropped,
// passed through a zero-terminated 936 Text, written in the target with its mark.
Bytes WholeStringDecode(const Bytes& bytes, const std::string& target, const std::string& bom,
                        std::optional<int> readPosition) {
    // Empty input, a failed conversion and text that is empty after the cut all give empty bytes,
    // with no mark written.
    if (bytes.empty()) return {};
    std::u16string units;
    const std::string input(bytes.begin(), bytes.end());
    if (!DecodeToUtf16(input, "UTF-8", units)) return {};
    // Drops a single mark at the very start; a second one stays and goes through the 936
    // conversion like any other character.
    if (!units.empty() && units.front() == 0xFEFF) units.erase(0, 1);
    std::string text;
    if (!EncodeFromUtf16(units, "GBK", text)) return {};
    // When there is no zero, find gives npos, the largest size_t, and min keeps the full length.
    text.resize(std::min(text.size(), text.find('\0')));
    if (text.empty()) return {};
    std::string out = text;
    // Other targets are made from the 936 text rather than from the input, so characters 936
    // cannot hold are already replaced by then.
    if (target != "GBK") {
        if (!DecodeToUtf16(text, "GBK", units) || !EncodeFromUtf16(units, target, out)) return {};
        out.insert(0, bom);
    }
    // The position counts output bytes including the mark: 3 skips the UTF-8 mark, and 60 on a
    // 6-byte result is clamped to 6 and leaves nothing.
    const size_t skip = readPosition ? std::min(out.size(), static_cast<size_t>(*readPosition)) : 0;
    return Bytes(out.begin() + static_cast<ptrdiff_t>(skip), out.end());
}

// The converters' 936 bytes of UTF-8, up to the first zero.
Bytes WholeStringGbk(const std::string& utf8) {
    // A leading mark is not removed here, unlike in WholeStringDecode: Utf8ToGbk is expected to
    // convert it as an ordinary character.
    std::u16string units;
    std::string gbk;
    if (!DecodeToUtf16(utf8, "UTF-8", units) || !EncodeFromUtf16(units, "GBK", gbk)) return {};
    return Bytes(gbk.begin(),
                 gbk.begin() + static_cast<ptrdiff_t>(std::min(gbk.size(), gbk.find('\0'))));
}

std::string Hex(const std::string& s) {
    std::string out;
    // Room for two digits, a space and the terminating zero.
    char buffer[4];
    for (unsigned char c : s) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        out += buffer;
    }
    return out;
}

using Random = std::mt19937;

// Both bounds are inclusive, so an index into a table of six runs from 0 to 5.
unsigned Pick(Random& random, unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(random);
}

char32_t BmpCharacter(Random& random, char32_t low, char32_t high) {
    // Draws again on a surrogate, so the range must hold at least one other value or the loop
    // would not end.
    for (;;) {
        const char32_t c = Pick(random, low, high);
        if (c < 0xD800 || c > 0xDFFF) return c;
    }
}

struct PieceKind {
    const char* reason;
    // Weights are relative and need not add up to 100. They add up to 94.3, so an ASCII run has a
    // chance of 40 / 94.3, about 42 percent. The zero is kept rare because the output ends there
    // and the rest of that input goes unchecked.
    double weight;  // how often it comes
    std::function<std::string(Random&)> make;
};

// The kinds of piece the random inputs are made of.
const PieceKind kPieces[] = {
    {"an ASCII run, long enough for whole words", 40,
     [](Random& r) {
         std::string s(Pick(r, 1, 40), ' ');
         for (char& c : s) c = static_cast<char>(Pick(r, 0x20, 0x7E));
         return s;
     }},
    {"a Chinese character", 30, [](Random& r) { return Utf8Of(Pick(r, 0x4E00, 0x9FFF)); }},
    {"full-width punctuation and forms", 2,
     [](Random& r) { return Utf8Of(Pick(r, 0xFF00, 0xFF65)); }},
    {"a two-byte character", 2, [](Random& r) { return Utf8Of(Pick(r, 0x80, 0x7FF)); }},
    {"any three-byte character", 2,
     [](Random& r) { return Utf8Of(BmpCharacter(r, 0x800, 0xFFFF)); }},
    {"an invisible character 936 cannot hold", 2,
     [](Random& r) {
         // The index range in the Pick below must follow the size of this list.
         const char32_t invisible[] = {0xFEFF, 0x200B, 0x200D, 0x2060, 0xFFFE, 0xFFFF};
         return Utf8Of(invisible[Pick(r, 0, 5)]);
     }},
    {"the euro sign and private-use characters 936 holds", 2,
     [](Random& r) {
         const char32_t held[] = {0x20AC, 0xE000, 0xE5E5, 0xF8F5, 0xFFFD};
         return Utf8Of(held[Pick(r, 0, 4)]);
     }},
    {"a four-byte character", 2, [](Random& r) { return Utf8Of(Pick(r, 0x10000, 0x10FFFF)); }},
    {"a byte-order mark", 2, [](Random&) { return std::string("\xEF\xBB\xBF"); }},
    {"a zero", 0.3, [](Random&) { return std::string(1, '\0'); }},
    {"a sequence cut short", 2,
     [](Random& r) {
         // Three or four bytes with equal chance; the first range stops at D7FF to stay below the
         // surrogates.
         const std::string whole =
             Utf8Of(Pick(r, 0, 1) ? Pick(r, 0x800, 0xD7FF) : Pick(r, 0x10000, 0x10FFFF));
         // Keeps the lead byte and drops at least one byte: a three-byte character leaves 1 or 2
         // bytes. The next piece follows directly, so the decoder has to find its place again.
         return whole.substr(0, Pick(r, 1, static_cast<unsigned>(whole.size()) - 1));
     }},
    {"stray continuation bytes", 2,
     [](Random& r) {
         std::string s(Pick(r, 1, 4), ' ');
         for (char& c : s) c = static_cast<char>(Pick(r, 0x80, 0xBF));
         return s;
     }},
    {"overlong forms, surrogates and values beyond U+10FFFF", 2,
     [](Random& r) {
         // Eleven strings, matching the index range 0 to 10. None contains a zero byte, so
         // building a std::string from the pointer keeps the whole sequence.
         const char* bad[] = {
             "\xC0\x80",         "\xC1\xBF",         "\xE0\x80\x80",        "\xE0\x9F\xBF",
             "\xED\xA0\x80",     "\xED\xBF\xBF",     "\xF0\x80\x80\x80",    "\xF0\x8F\xBF\xBF",
             "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80"};
         return std::string(bad[Pick(r, 0, 10)]);
     }},
    {"bytes that never occur in UTF-8", 2,
     [](Random& r) { return std::string(1, static_cast<char>(Pick(r, 0xF5, 0xFF))); }},
    {"any byte from 80 on", 2,
     [](Random& r) { return std::string(1, static_cast<char>(Pick(r, 0x80, 0xFF))); }},
};

struct Target {
    const char* reason;
    Text name;                   // as DecodeCharset takes it
    // The converter's name for the target differs from the name DecodeCharset takes: "Unicode"
    // there is "UTF-16LE" here.
    std::string converter, bom;  // as the whole-string path writes it
};

const Target kTargets[] = {
    {"GBK by default", "", "GBK", ""},
    {"GBK by name", "gbk", "GBK", ""},
    {"UTF-8, with its mark", "UTF-8", "UTF-8", "\xEF\xBB\xBF"},
    {"Unicode, with its mark", "Unicode", "UTF-16LE", "\xFF\xFE"},
};

// Mostly ASCII and Chinese, as pages are, with every other kind mixed in.
std::string RandomInput(Random& random, std::vector<size_t>* kinds = nullptr) {
    std::string s;
    // One input in four starts with a mark on purpose, since a leading mark is treated differently
    // from a later one. It is not entered in kinds.
    if (Pick(random, 0, 3) == 0) s += "\xEF\xBB\xBF";
    // Built once, in the order of kPieces, so the number drawn from the distribution is also the
    // index into that table.
    static const std::vector<double> weights = [] {
        std::vector<double> w;
        for (const PieceKind& kind : kPieces) w.push_back(kind.weight);
        return w;
    }();
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    // Zero pieces is allowed, which also gives empty inputs.
    const unsigned pieces = Pick(random, 0, 60);
    for (unsigned i = 0; i < pieces; ++i) {
        const size_t kind = pick(random);
        s += kPieces[kind].make(random);
        if (kinds) kinds->push_back(kind);
    }
    return s;
}

TEST(Utf8ToGbk, GivesTheConvertersBytesForRandomMixes) {
    Random random(20240611);
    for (int i = 0; i < 3000; ++i) {
        std::vector<size_t> kinds;
        const std::string input = RandomInput(random, &kinds);
        // Must be new for each input, because Utf8ToGbk appends to what the vector holds.
        Bytes fast;
        ASSERT_TRUE(Utf8ToGbk(input, fast));
        std::string made;
        for (size_t kind : kinds) made += std::string(kPieces[kind].reason) + "; ";
        ASSERT_EQ(fast, WholeStringGbk(input)) << Hex(input) << "\nmade of: " << made;
    }
}

TEST(Utf8ToGbk, AppendsToWhatIsThereAndEndsAtAZero) {
    Bytes out = B("ab");
    // The explicit length 5 carries the zero and the "c" into the string; a plain literal would
    // stop at the zero. The existing "ab" must stay, and the "c" must not appear.
    ASSERT_TRUE(Utf8ToGbk(std::string("\xE4\xB8\xAD\0c", 5), out));
    EXPECT_EQ(out, B({0x61, 0x62, 0xD6, 0xD0}));
    // A zero inside the eight bytes read at once, and one after a Chinese run.
    for (const std::string& input : {std::string("abc\0defghijk", 12),
                                     std::string("\xE4\xB8\xAD\xE4\xB8\xAD\0\xE4\xB8\xAD", 10)}) {
        Bytes cut;
        ASSERT_TRUE(Utf8ToGbk(input, cut));
        EXPECT_EQ(cut, WholeStringGbk(input)) << Hex(input);
    }
}

TEST(Utf8ToGbk, GivesTheConvertersBytesForEveryBmpCharacter) {
    // Each character alone between ASCII, and all of them run together.
    std::string apart, together;
    // Starts at 1 because a zero would end the output at once.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The "a" makes the converter switch between ASCII and longer characters at each step,
        // while the other string gives it unbroken runs.
        apart += Utf8Of(c) + "a";
        together += Utf8Of(c);
    }
    for (const std::string* input : {&apart, &together}) {
        Bytes fast;
        ASSERT_TRUE(Utf8ToGbk(*input, fast));
        const Bytes whole = WholeStringGbk(*input);
        // The sizes must agree first, or the loop below could read past the end of the shorter
        // result.
        ASSERT_EQ(fast.size(), whole.size());
        // Comparing byte by byte names the first difference instead of printing two very long
        // vectors.
        for (size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], whole[i]) << "at byte " << i;
    }
}

TEST(DecodeCharset, FromUtf8MatchesTheWholeStringPathForRandomMixes) {
    Random random(7);
    for (int i = 0; i < 1500; ++i) {
        const std::string input = RandomInput(random);
        const Bytes bytes(input.begin(), input.end());
        for (const Target& target : kTargets) {
            // About one call in three gets a position from 0 to 8, which falls before, inside or
            // after the two- and three-byte marks.
            const std::optional<int> readPosition =
                Pick(random, 0, 2) == 0 ? std::optional<int>(Pick(random, 0, 8)) : std::nullopt;
            ASSERT_EQ(DecodeCharset(bytes, "", target.name, readPosition),
                      WholeStringDecode(bytes, target.converter, target.bom, readPosition))
                << target.reason << ": " << Hex(input);
        }
    }
}

TEST(DecodeCharset, ThreadsConvertingAtOnceGetTheSameBytes) {
    Random random(99);
    // Filled before the threads start and only read afterwards, so they need no lock.
    std::vector<Bytes> inputs, expected;
    for (int i = 0; i < 200; ++i) {
        const std::string input = RandomInput(random);
        inputs.emplace_back(input.begin(), input.end());
        expected.push_back(WholeStringDecode(inputs.back(), "GBK", "", std::nullopt));
    }
    // One counter per thread, so the threads share no written element and the checks can wait
    // until all have ended.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t starts at input 50 * t, so the threads work on different inputs at the same
            // time. Thread 3 starts at 150 and wraps from 199 to 0; five rounds make 1000
            // conversions per thread.
            for (int round = 0; round < 5; ++round)
                for (size_t i = 0; i < inputs.size(); ++i)
                    if (DecodeCharset(inputs[(i + static_cast<size_t>(t) * 50) % inputs.size()]) !=
                        expected[(i + static_cast<size_t>(t) * 50) % inputs.size()])
                        ++mismatches[static_cast<size_t>(t)];
        });
    // The counters may be read only after the threads have been joined.
    for (std::thread& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
