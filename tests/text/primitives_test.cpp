// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/primitives.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "samples.h"

namespace {

// Checks the byte-level text functions on code page 936 text, where a byte of 0x80 or more takes
// the next byte with it and that second byte may equal an ASCII letter, a backslash or a bar.
// Positions count bytes from 1, and -1 means not found. Tables cover the edge cases by hand; after
// them a slow character walk is compared with find, replace and split on random text, which
// reaches combinations no row lists. The later tests cover conversions, numbers and the events
// hook. kOmitted stands for an optional argument left out.
constexpr std::nullopt_t kOmitted = std::nullopt;

// ---- Searching -------------------------------------------------------------

struct FindCase {
    const char* reason;
    Text text;
    Text needle;
    // TextFind searches from this byte to the end, while TextFindReverse searches only the bytes
    // in front of it. Left out, both search the whole text.
    std::optional<int> start;
    bool ignoreCase;
    int expected;
};

// The byte just before a backslash does not tell whether the backslash is a second byte; the
// length of the run of bytes from 0x80 up does. D6 D0 D6 D0 D6 D0 81 is a run of 7, so the
// backslash at 8 belongs to 0x81 and the match is at 9. D6 D0 B0 A1 is a run of 4, so the
// backslash at 5 stands alone.
TEST(TextFind, Table) {
    const FindCase cases[] = {
        {"starts at the given position", "abcabc", "c", 4, false, 6},
        {"not found", "abc", "d", kOmitted, false, -1},
        {"a start beyond the length", "abc", "b", 9, false, -1},
        {"a start just past the end", "abc", "c", 4, false, -1},
        {"a start below 1 means 1", "abc", "a", -5, false, 1},
        {"ASCII case folded", "ABC", "b", kOmitted, true, 2},
        {"exact bytes", "ABC", "b", kOmitted, false, -1},
        {"a match cannot begin on a second byte", kZhong + kWen, G({0xD0, 0xCE}), kOmitted, false,
         -1},
        {"a backslash second byte is not a backslash", kNori + "\\", "\\", kOmitted, false, 3},
        {"a '|' second byte is not a '|'", kJue + "|", "|", kOmitted, false, 3},
        {"an 'a' second byte is not an 'a'", kTrailA + "a", "a", kOmitted, false, 3},
        {"nor an 'A' when case is folded", kTrailA + "A", "a", kOmitted, true, 3},
        {"second bytes are compared exactly when folding", kTrailA, kTrailUpperA, kOmitted, true,
         -1},
        {"a double-byte needle", "x" + kNori + kZhong, kZhong, kOmitted, false, 4},
        {"the walk begins at start, so start on a second byte counts it as a character",
         kNori + "\\", "\\", 2, false, 2},
        {"a needle longer than the text", "ab", "abc", kOmitted, false, -1},
        {"a needle that runs past the end", "abcab", "abc", 2, false, -1},
        {"a match that cuts the last character in two is still a match", "a" + kZhong, "a\xD6",
         kOmitted, false, 1},
        {"an odd run of lead-range bytes before a backslash",
         kZhong + kZhong + kZhong + kNori + "\\", "\\", kOmitted, false, 9},
        {"an even run of lead-range bytes before a backslash", kZhong + kAh + "\\", "\\", kOmitted,
         false, 5},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(TextFind(c.text, c.needle, c.start, c.ignoreCase), c.expected) << c.reason;
}

// Start only sets where the searched range ends; the characters are still paired up from byte 1.
// For "abab" with start 4 the range is "aba", so the "ab" at 3, which needs byte 4, does not count
// and the answer is 1.
TEST(TextFindReverse, Table) {
    const FindCase cases[] = {
        {"the last occurrence", "a.b.c", ".", kOmitted, false, 4},
        {"only the first start-1 bytes", "a.b.c", ".", 4, false, 2},
        {"start 1 searches nothing", "a.b.c", ".", 1, false, -1},
        {"a start beyond the length searches all", "a.b.c", ".", 99, false, 4},
        {"the occurrence must lie wholly inside", "abab", "ab", 4, false, 1},
        {"occurrences may overlap", "aaa", "aa", kOmitted, false, 2},
        {"not found", "abc", "x", kOmitted, false, -1},
        {"folded", "xAbxab", "AB", kOmitted, true, 5},
        {"never a second byte", "\\" + kNori, "\\", kOmitted, false, 1},
        {"never a folded second byte", "a" + kTrailA, "A", kOmitted, true, 1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(TextFindReverse(c.text, c.needle, c.start, c.ignoreCase), c.expected) << c.reason;
}

struct ReplaceCase {
    const char* reason;
    Text text, find;
    Text replacement;
    // Start sets where replacing begins, but the bytes in front of it stay in the result. With
    // "aXbXc" and start 3 the X at 2 is kept and the one at 4 goes, giving "aXbc".
    std::optional<int> start, count;
    // Has the opposite sense of ignoreCase in the find functions, and its default is false, so a
    // caller who leaves it out gets folding.
    bool caseSensitive;
    Text expected;
};

TEST(TextReplace, Table) {
    const ReplaceCase cases[] = {
        {"deletes every occurrence", "aXbXc", "X", "", kOmitted, kOmitted, true, "abc"},
        {"a count stops early", "aXbXc", "X", "", kOmitted, 1, true, "abXc"},
        {"bytes before start are copied", "aXbXc", "X", "", 3, kOmitted, true, "aXbc"},
        {"no rescanning of the replacement", "aaa", "a", "aa", kOmitted, kOmitted, true, "aaaaaa"},
        {"count 0 changes nothing", "aXb", "X", "", kOmitted, 0, true, "aXb"},
        {"a negative count never reaches 0", "XXX", "X", "y", kOmitted, -1, true, "yyy"},
        {"a start past the end changes nothing", "aXb", "X", "", 4, kOmitted, true, "aXb"},
        {"an empty find changes nothing", "aXb", "", "y", kOmitted, kOmitted, true, "aXb"},
        {"case folded by default", "aXbxc", "x", "-", kOmitted, kOmitted, false, "a-b-c"},
        {"occurrences do not overlap", "aaaa", "aa", "b", kOmitted, kOmitted, true, "bb"},
        {"a backslash second byte is kept", kNori + "\\", "\\", "/", kOmitted, kOmitted, true,
         kNori + "/"},
        {"folding leaves an 'a' second byte alone", kTrailA + "A", "a", "b", kOmitted, kOmitted,
         false, kTrailA + "b"},
        {"double-byte find", kZhong + kWen + kZhong, kZhong, "x", kOmitted, kOmitted, true,
         "x" + kWen + "x"},
        {"the walk restarts after a match", "a" + kZhong, "a", "", kOmitted, kOmitted, true,
         kZhong},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(TextReplace(c.text, c.find, c.replacement, c.start, c.count, c.caseSensitive),
                  c.expected)
            << c.reason;
}

TEST(TextReplace, ReplacementDefaultsToEmpty) {
    // Also pins the default folding: the text holds "X" and the find text is "x", so an exact
    // comparison would return "aXbXc" unchanged.
    EXPECT_EQ(TextReplace("aXbXc", "x"), "abc");
}

struct SplitCase {
    const char* reason;
    Text text;
    Text delimiter;
    // Limits how many pieces are stored. The rest is dropped, not joined to the last piece:
    // "a,b,c" with 2 gives "a" and "b", not "b,c".
    std::optional<int> maxCount;
    TextArray expected;
};

// What follows the last delimiter becomes a piece only if it is not empty, so "a," gives one piece
// although ",a" gives two.
TEST(TextSplit, Table) {
    const SplitCase cases[] = {
        {"empty pieces between delimiters stay", "a,,b", ",", kOmitted, {"a", "", "b"}},
        {"a leading delimiter gives an empty first piece", ",a", ",", kOmitted, {"", "a"}},
        {"a trailing delimiter adds nothing", "a,", ",", kOmitted, {"a"}},
        {"nothing gives nothing", "", ",", kOmitted, {}},
        {"a limit drops the rest", "a,b,c", ",", 2, {"a", "b"}},
        {"a negative limit counts as 0", "a,b", ",", -3, {}},
        {"an empty delimiter gives the whole text", "a,b", "", kOmitted, {"a,b"}},
        {"a multi-byte delimiter", "a<>b<>", "<>", kOmitted, {"a", "b"}},
        {"no case folding", "aXbxc", "x", kOmitted, {"aXb", "c"}},
        {"a '|' second byte does not split", kJue + "|b", "|", kOmitted, {kJue, "b"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(TextSplit(c.text, c.delimiter, c.maxCount), c.expected) << c.reason;
}

TEST(TextSplit, DelimiterDefaultsToComma) {
    EXPECT_EQ(TextSplit("a,b"), (TextArray{"a", "b"}));
}

// The character walk written the plain way: a reference for the fast searches
// above, run on random texts rich in lead bytes and ASCII-looking second bytes.
int ReferenceFind(const Text& text, const Text& needle, size_t b, size_t end, bool fold,
                  bool last) {
    auto fold1 = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    // b and i are offsets from 0 and end is excluded, but the result counts from 1 as TextFind
    // does, hence the + 1 below.
    int found = -1;
    for (size_t i = b; i < end;) {
        // Written as a remaining length because the values are unsigned: end - needle.size() would
        // wrap to a huge number when the needle is longer than the range.
        if (end - i >= needle.size()) {
            bool match = true;
            for (size_t k = 0; k < needle.size() && match;) {
                const unsigned char t = text[i + k], n = needle[k];
                // A double-byte character is compared exactly even when fold is set, so 81 61 does
                // not match 81 41. If the needle ends on a lead byte there is no second byte to
                // compare, which is why "a\xD6" matches the front of "a" + kZhong.
                if (n >= 0x80) {
                    match = t == n && (k + 1 >= needle.size() || text[i + k + 1] == needle[k + 1]);
                    k += 2;
                } else {
                    match = fold ? fold1(t) == fold1(n) : t == n;
                    ++k;
                }
            }
            if (match) {
                found = static_cast<int>(i) + 1;
                // With last set the walk goes on and a later match overwrites found, so
                // overlapping matches count: "aa" in "aaa" is found at 1, then at 2.
                if (!last) return found;
            }
        }
        // Steps over a whole character, so the 0x5C in 81 5C is never a starting point. A lead
        // byte in the last place moves i to end + 1, which the loop test i < end still stops.
        i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    }
    return found;
}

// Draws each byte on its own, so lead bytes turn up unpaired, at the very end, or in front of a
// space or letter. Four of the ten entries are 0x80 or more, which makes long runs of them likely.
Text RandomText(std::mt19937& rng, size_t maxLength) {
    static const unsigned char alphabet[] = {'a',  'A',  'b',  '\\', ' ',
                                             0x81, 0xD6, 0xD0, 0xA1, 0x61};
    // Both bounds are included, hence the - 1 for the index; a length of 0 is possible.
    std::uniform_int_distribution<size_t> length(0, maxLength), pick(0, sizeof alphabet - 1);
    Text t(length(rng), ' ');
    for (char& c : t) c = static_cast<char>(alphabet[pick(rng)]);
    return t;
}

TEST(CharacterWalk, FastSearchesAgreeWithThePlainWalk) {
    // The fixed seed makes a failing round come back on the next run. The standard does not fix
    // the results of uniform_int_distribution, so another library may draw other texts.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 20000; ++round) {
        const Text text = RandomText(rng, 40);
        Text needle = RandomText(rng, 3);
        // An empty needle would match at once, and the loops below, which advance pos by the
        // needle's length, would not end.
        if (needle.empty()) needle = "a";
        const bool fold = round % 2 == 1;
        // Ranges from 0 to the text's length plus 2, so it falls below 1, inside and past the end.
        // For a text of 5 bytes it is 0 to 7.
        const int start = static_cast<int>(rng() % (text.size() + 3));
        // The offset for start: 0 and 1 both give 0. It can exceed the length, as start 7 on 5
        // bytes gives 6, so the cuts below use the smaller of the two; substr throws when its
        // position is past the end.
        const size_t b = start > 1 ? static_cast<size_t>(start) - 1 : 0;
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(TextFind(text, needle, start, fold),
                  ReferenceFind(text, needle, b, text.size(), fold, false));
        // Here b serves as the end of the range, since it equals the number of bytes in front of
        // start: start 4 leaves 3 bytes to search.
        ASSERT_EQ(
            TextFindReverse(text, needle, start, fold),
            start <= 1 ? -1 : ReferenceFind(text, needle, 0, std::min(b, text.size()), fold, true));
        ASSERT_EQ(TextFindReverse(text, needle, kOmitted, fold),
                  ReferenceFind(text, needle, 0, text.size(), fold, true));

        // Replace and split: rebuild the expected result from the reference walk.
        Text replaced = text.substr(0, std::min(b, text.size()));
        TextArray pieces;
        size_t pos = std::min(b, text.size());
        for (;;) {
            const int m = ReferenceFind(text, needle, pos, text.size(), fold, false);
            if (m == -1) break;
            // m counts from 1, so m - 1 is the offset of the match. For "aXb" and "X" from 0, m is
            // 2: one byte is copied, "#" is added and pos becomes 2, just behind the match.
            replaced += text.substr(pos, static_cast<size_t>(m - 1) - pos) + "#";
            pos = static_cast<size_t>(m - 1) + needle.size();
        }
        replaced += text.substr(pos);
        ASSERT_EQ(TextReplace(text, needle, "#", start, kOmitted, !fold),
                  b < text.size() ? replaced : text);

        pos = 0;
        for (;;) {
            // Splitting has no folding, so this walk is exact even in the rounds where fold is
            // set.
            const int m = ReferenceFind(text, needle, pos, text.size(), false, false);
            if (m == -1) break;
            pieces.push_back(text.substr(pos, static_cast<size_t>(m - 1) - pos));
            pos = static_cast<size_t>(m - 1) + needle.size();
        }
        if (pos < text.size()) pieces.push_back(text.substr(pos));
        ASSERT_EQ(TextSplit(text, needle), text.empty() ? TextArray{} : pieces);
    }
}

// ---- Spaces and case -------------------------------------------------------

struct SpacesCase {
    const char* reason;
    Text text;
    Text trimmed;
    Text withoutSpaces;
};

// Spaces are recognised on character boundaries. B0 A1 A1 B0 pairs up as B0 A1 and A1 B0, so the
// A1 A1 in its middle stays. A1 A1 A1 is one ideographic space and a lone lead byte, and both
// functions drop the two of them.
TEST(Spaces, TrimAndRemove) {
    const SpacesCase cases[] = {
        {"both spaces at both ends", kIdeoSpace + " ab c " + kIdeoSpace, "ab c", "abc"},
        {"a tab is not a space", "\tab\t", "\tab\t", "\tab\t"},
        {"CR and LF are not spaces", "\r\na b\r\n", "\r\na b\r\n", "\r\nab\r\n"},
        {"only spaces", " " + kIdeoSpace + " ", "", ""},
        {"a 0x20 second byte is not a space", G({0x81, 0x20}), G({0x81, 0x20}), G({0x81, 0x20})},
        {"A1 A1 across two characters is not a space", kAh + G({0xA1, 0xB0}), kAh + G({0xA1, 0xB0}),
         kAh + G({0xA1, 0xB0})},
        {"a trailing lone lead byte is dropped", "ab\xB0", "ab", "ab"},
        {"spaces before a trailing lone lead byte are trimmed", "ab \xB0", "ab", "ab"},
        {"the ideographic space then a lone lead byte", G({0xA1, 0xA1, 0xA1}), "", ""},
        {"inner spaces of both kinds", "a" + kIdeoSpace + "b c", "a" + kIdeoSpace + "b c", "abc"},
        {"empty", "", "", ""},
    };
    for (const SpacesCase& c : cases) {
        EXPECT_EQ(TextTrim(c.text), c.trimmed) << c.reason;
        EXPECT_EQ(TextRemoveSpaces(c.text), c.withoutSpaces) << c.reason;
    }
}

struct CaseCase {
    const char* reason;
    Text text, lower, upper;
};

// Changing case byte by byte would turn 81 61 into 81 41, which is another character, so second
// bytes must pass through in both directions.
TEST(Case, OnlyAsciiLettersChange) {
    const CaseCase cases[] = {
        {"a Chinese character stays", "aB" + kZhong, "ab" + kZhong, "AB" + kZhong},
        {"an 'a' second byte stays", kTrailA + "a", kTrailA + "a", kTrailA + "A"},
        {"an 'A' second byte stays", kTrailUpperA + "A", kTrailUpperA + "a", kTrailUpperA + "A"},
        {"other ASCII stays", "@[`{ 1", "@[`{ 1", "@[`{ 1"},
        {"a trailing lone lead byte is kept", "A\xB0", "a\xB0", "A\xB0"},
    };
    for (const CaseCase& c : cases) {
        EXPECT_EQ(TextToLower(c.text), c.lower) << c.reason;
        EXPECT_EQ(TextToUpper(c.text), c.upper) << c.reason;
    }
}

// ---- Positions and codes ---------------------------------------------------

TEST(Positional, LeftRightMid) {
    EXPECT_EQ(TextLeft("abc", 2), "ab");
    EXPECT_EQ(TextLeft("abc", 9), "abc");
    EXPECT_EQ(TextLeft("abc", 0), "");
    EXPECT_EQ(TextLeft("abc", -1), "");
    EXPECT_EQ(TextRight("abc", 2), "bc");
    EXPECT_EQ(TextRight("abc", 9), "abc");
    EXPECT_EQ(TextRight("abc", -1), "");
    EXPECT_EQ(TextMid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(TextMid("abcdef", 0, 3), "") << "a start below 1 is not moved to 1";
    EXPECT_EQ(TextMid("abcdef", 5, 9), "ef");
    EXPECT_EQ(TextMid("abcdef", 7, 1), "");
    EXPECT_EQ(TextMid("abcdef", 2, 0), "");
    EXPECT_EQ(TextMid(kZhong + kWen, 2, 2), G({0xD0, 0xCE})) << "bytes, not characters";
    EXPECT_EQ(TextLength(kZhong + "a"), 3);
}

TEST(Positional, BytesLeftAndMid) {
    const Bytes abcdef = B("abcdef");
    EXPECT_EQ(BytesMid(abcdef, 0, 3), B("abc")) << "unlike TextMid, a start below 1 counts as 1";
    // The start is raised to 1 and the length is kept, so -7 with length 2 gives bytes 1 and 2,
    // not a range that ends before the data.
    EXPECT_EQ(BytesMid(abcdef, -7, 2), B("ab"));
    EXPECT_EQ(BytesMid(abcdef, 5, 9), B("ef"));
    EXPECT_EQ(BytesMid(abcdef, 7, 1), Bytes());
    EXPECT_EQ(BytesMid(abcdef, 1, 0), Bytes());
    EXPECT_EQ(BytesLeft(abcdef, 2), B("ab"));
    EXPECT_EQ(BytesLeft(abcdef, 99), abcdef);
    EXPECT_EQ(BytesLeft(abcdef, -1), Bytes());
    EXPECT_EQ(BytesLength(abcdef), 6);
}

TEST(Codes, CharCodeAndCharFromCode) {
    // Bytes are read as signed: 0xD6 is 214 and 214 - 256 = -42, and 0xD0 gives 208 - 256 = -48. A
    // position outside the text gives 0.
    EXPECT_EQ(CharCode(kZhong, 1), -42);
    EXPECT_EQ(CharCode(kZhong), -42);
    EXPECT_EQ(CharCode(kZhong, 2), -48);
    EXPECT_EQ(CharCode(kZhong, 3), 0);
    EXPECT_EQ(CharCode(kZhong, 0), 0);
    EXPECT_EQ(CharCode("a", 1), 97);
    // The way back from a signed code: -80 + 256 = 176, which is 0xB0.
    EXPECT_EQ(CharFromCode(-80), G({0xB0}));
    EXPECT_EQ(CharFromCode(92), "\\");
    EXPECT_EQ(CharFromCode(0), "");
    // 256 keeps only 0 in its low byte, and code 0 gives the empty text, not a zero byte. 0x141
    // keeps 0x41, which is "A".
    EXPECT_EQ(CharFromCode(256), "") << "only the low 8 bits count";
    EXPECT_EQ(CharFromCode(0x141), "A");
}

struct IntCase {
    const char* reason;
    Text text;
    int expected;
};

// A full-width form is 0xA3 followed by the ASCII code plus 0x80: B1 - 80 = 31 is "1", and AD - 80
// = 2D is the minus sign.
TEST(TextToInt, Table) {
    // The magnitude of INT_MIN is one more than INT_MAX, so a parser that built the digits up in a
    // positive int could not reach the last row's value without overflow.
    const IntCase cases[] = {
        {"full-width digits", G({0xA3, 0xB1, 0xA3, 0xB2, 0xA3, 0xB3}), 123},
        {"digits up to the first non-digit", "12ab", 12},
        {"no digits", "x", 0},
        {"empty", "", 0},
        {"leading white space and a sign", " \t-42", -42},
        {"a full-width sign and the ideographic space", kIdeoSpace + G({0xA3, 0xAD, 0xA3, 0xB7}),
         -7},
        {"a plus sign", "+5", 5},
        {"a sign alone", "-", 0},
        {"a Chinese character stops the digits", "9" + kZhong + "9", 9},
        {"too large saturates", "99999999999", INT_MAX},
        {"too small saturates", "-99999999999", INT_MIN},
        {"the smallest int", "-2147483648", INT_MIN},
    };
    for (const IntCase& c : cases) EXPECT_EQ(TextToInt(c.text), c.expected) << c.reason;
}

// ---- Conversions, joining and comparing -------------------------------------

TEST(Conversions, TextAndBytes) {
    EXPECT_EQ(TextToBytes(""), Bytes());
    EXPECT_EQ(TextToBytes("ab").size(), 2u);
    // Both conversions stop at the first zero byte, so 61 00 62 becomes "a" and the 62 is lost.
    EXPECT_EQ(BytesToText(B({0x61, 0x00, 0x62})), "a");
    EXPECT_EQ(BytesReadText(B({0x61, 0x00, 0x62})), "a");
    EXPECT_EQ(BytesToText(B("ab")), "ab");
    EXPECT_EQ(BytesToText(Bytes()), "");
    // Blank bytes are zeros but blank text is spaces. A count of -1 gives an empty array, where a
    // plain conversion to an unsigned size would ask for a huge one.
    EXPECT_EQ(BlankBytes(3), B({0, 0, 0}));
    EXPECT_EQ(BlankBytes(-1), Bytes());
    EXPECT_EQ(BlankText(2), "  ");
    EXPECT_EQ(BlankText(0), "");
    const unsigned char raw[] = {1, 2, 3};
    EXPECT_EQ(PointerToBytes(raw, 2), B({1, 2}));
    EXPECT_EQ(PointerToBytes(raw, 0), Bytes());
}

TEST(Joining, ConcatAndAppend) {
    EXPECT_EQ(TextConcat({"a", "", kZhong, "b"}), "a" + kZhong + "b");
    EXPECT_EQ(TextConcat({"", ""}), "");
    // In Bytes a zero is ordinary data, so joining keeps it and what follows it.
    EXPECT_EQ(BytesConcat({B("a"), Bytes(), B({0, 1})}), B({'a', 0, 1}));
    TextArray array;
    TextArrayAppend(array, "x");
    TextArrayAppend(array, "");
    EXPECT_EQ(array, (TextArray{"x", ""}));
    EXPECT_EQ(ArrayCount(array), 2);
}

TEST(Comparing, UnsignedBytesAndPrefixes) {
    // The results are exactly -1, 0 or 1, and a text that is the beginning of another sorts first.
    EXPECT_EQ(TextCompare("abc", "abc"), 0);
    EXPECT_EQ(TextCompare("", ""), 0);
    EXPECT_EQ(TextCompare("ab", "abc"), -1);
    EXPECT_EQ(TextCompare("abc", "ab"), 1);
    EXPECT_EQ(TextCompare(kZhong, "z"), 1) << "0xD6 is above 'z' as an unsigned byte";
    EXPECT_EQ(TextCompare("a", "b"), -1);
    // The first bytes lie on either side of the sign bit. As signed values they would be -128 and
    // 127, and the order would be reversed.
    const unsigned char x[] = {0x80, 1}, y[] = {0x7F, 1};
    EXPECT_EQ(BytesCompare(x, y, 2), 1);
    EXPECT_EQ(BytesCompare(y, x, 2), -1);
    EXPECT_EQ(BytesCompare(x, y, 0), 0);
    EXPECT_EQ(BytesCompare(x + 1, y + 1, 1), 0);
}

TEST(Numbers, BitsAndShifts) {
    EXPECT_EQ(BitAnd({0xF0, 0x3C}), 0x30);
    // -1 has all bits set and changes nothing, so the result is 0x0F & 0x05 = 0x05.
    EXPECT_EQ(BitAnd({-1, 0x0F, 0x05}), 0x05);
    EXPECT_EQ(BitOr({0x01, 0x02, 0x40}), 0x43);
    EXPECT_EQ(ShiftRight(-16, 2), -4) << "the sign bit is copied";
    EXPECT_EQ(ShiftRight(0xB0, 4), 0x0B);
    // C++ leaves a shift of a 32-bit int by 32 or more undefined, so the count has to be reduced
    // first: 33 becomes 1, and 8 >> 1 is 4.
    EXPECT_EQ(ShiftRight(8, 33), 4) << "n mod 32";
    EXPECT_EQ(ShiftRight(INT_MIN, 31), -1);
}

TEST(ProcessEvents, CallsTheInstalledHook) {
    ProcessEvents();  // a no-op before a hook is installed
    int calls = 0;
    SetProcessEventsHook([&] { ++calls; });
    ProcessEvents();
    ProcessEvents();
    // Taken out while calls still exists, because the lambda refers to it. The next ProcessEvents
    // then shows that nothing runs any more and the count stays 2.
    SetProcessEventsHook(nullptr);
    ProcessEvents();
    EXPECT_EQ(calls, 2);
}

TEST(ProcessEvents, AHookMayReplaceItselfWhileRunning) {
    // The hook uses its own state after replacing itself (caught under ASan
    // if the running hook were destroyed).
    size_t seen = 0;
    // 64 characters exceed the short-string buffer of the common standard libraries, so tag owns
    // heap memory, and reading it after its destruction can be detected.
    SetProcessEventsHook([&seen, tag = std::string(64, 'x')] {
        SetProcessEventsHook(nullptr);
        seen += tag.size();
    });
    ProcessEvents();
    ProcessEvents();
    // The hook removed itself during the first call, so the second adds nothing; two runs would
    // give 128.
    EXPECT_EQ(seen, 64u);
}

}  // namespace
