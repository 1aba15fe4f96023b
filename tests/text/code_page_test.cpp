// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/code_page.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <vector>

#include "samples.h"
#include "text/charset.h"
#include "text/primitives.h"
#include "text/url_encode.h"

namespace {

// Checks the conversions between 936, UTF-8 and little-endian UTF-16 held as bytes. The shared
// table kRoundTrips drives the parameterized tests, and Rows selects the entries a fixture can
// use. Separate tests then cover terminators, unpaired surrogates, unknown code pages, the
// locale's character set and the double-byte range of 936. WithTerminator gives the form expected
// from functions that end their output in a zero unit; empty output gets none.
Bytes WithTerminator(Bytes wide) {
    if (!wide.empty()) wide.insert(wide.end(), {0, 0});
    return wide;
}

// Every row; the rows that have a 936 form; the rows whose 936 form comes back unchanged.
class RoundTripTest : public testing::TestWithParam<RoundTrip> {};
// These tests dereference r.gbk, so the fixture must be given only rows where it holds a value.
class GbkRoundTripTest : public testing::TestWithParam<RoundTrip> {};
class LosslessRoundTripTest : public testing::TestWithParam<RoundTrip> {};

// Takes a plain function pointer, so the filters passed in must be lambdas without captures.
std::vector<RoundTrip> Rows(bool (*keep)(const RoundTrip&)) {
    std::vector<RoundTrip> rows;
    for (const RoundTrip& r : kRoundTrips)
        if (keep(r)) rows.push_back(r);
    return rows;
}

TEST_P(GbkRoundTripTest, AnsiToWideEndsInOneZeroUnit) {
    const RoundTrip& r = GetParam();
    EXPECT_EQ(AnsiToWide(*r.gbk), WithTerminator(r.wide));
    // With true as the second argument the terminator is left off.
    EXPECT_EQ(AnsiToWide(*r.gbk, true), r.wide);
    EXPECT_EQ(MultiByteToWide(TextToBytes(*r.gbk), 936), WithTerminator(r.wide));
}

TEST_P(GbkRoundTripTest, AnsiToUtf8HasNoTerminator) {
    const RoundTrip& r = GetParam();
    EXPECT_EQ(AnsiToUtf8(*r.gbk), r.utf8);
}

TEST_P(RoundTripTest, WideToAnsiWithOrWithoutTerminator) {
    const RoundTrip& r = GetParam();
    // Compared with gbkOfWide rather than gbk, because a row may have no 936 form and its wide
    // text still converts, with replacements.
    EXPECT_EQ(WideToAnsi(r.wide), r.gbkOfWide);
    EXPECT_EQ(WideToAnsi(WithTerminator(r.wide)), r.gbkOfWide);
    EXPECT_EQ(WideToText(r.wide, 936), r.gbkOfWide);
}

TEST_P(RoundTripTest, Utf8AndWideBothWays) {
    const RoundTrip& r = GetParam();
    EXPECT_EQ(WideToMultiByte(r.wide, 65001), r.utf8);
    EXPECT_EQ(MultiByteToWide(r.utf8, 65001), WithTerminator(r.wide));
}

TEST_P(RoundTripTest, DecodeCharsetTurnsUtf8IntoThe936Form) {
    const RoundTrip& r = GetParam();
    EXPECT_EQ(DecodeCharset(r.utf8), TextToBytes(r.gbkOfWide));
}

TEST_P(LosslessRoundTripTest, DecodeCharsetFrom936ToUtf8AfterTheByteOrderMark) {
    const RoundTrip& r = GetParam();
    // Position 3 skips the three bytes of the UTF-8 mark, leaving just the text.
    EXPECT_EQ(DecodeCharset(TextToBytes(*r.gbk), "GBK", "UTF-8", 3), r.utf8);
}

TEST_P(GbkRoundTripTest, UrlEncodeUsesTheUtf8Bytes) {
    const RoundTrip& r = GetParam();
    // The input is 936 text, but the escapes expected are those of its UTF-8 bytes.
    EXPECT_EQ(UrlEncode(*r.gbk, false, true), PercentEncodeBytes(r.utf8, false));
}

std::string Name(const testing::TestParamInfo<RoundTrip>& info) {
    return RoundTripName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTripTest, testing::ValuesIn(kRoundTrips), Name);
INSTANTIATE_TEST_SUITE_P(Table, GbkRoundTripTest, testing::ValuesIn(Rows([](const RoundTrip& r) {
                             return r.gbk.has_value();
                         })),
                         Name);
INSTANTIATE_TEST_SUITE_P(Table, LosslessRoundTripTest,
                         testing::ValuesIn(Rows([](const RoundTrip& r) {
                             // Tests that gbk holds a value before reading it; a row where the way
                             // back gives other bytes is left out.
                             return r.gbk && *r.gbk == r.gbkOfWide;
                         })),
                         Name);

struct StripCase {
    const char* reason;
    Bytes in;
    bool addTerminator;
    Bytes out;
};

TEST(StripWideTerminator, Table) {
    // A zero unit counts only at an even offset: 00 4E 41 00 has two zero bytes side by side with
    // other halves, so nothing is cut.
    const StripCase cases[] = {
        {"stops at the first zero unit", B({0x2D, 0x4E, 0x00, 0x00, 0x41, 0x00}), false,
         B({0x2D, 0x4E})},
        {"adds one zero unit on request", B({0x2D, 0x4E, 0x00, 0x00, 0x41, 0x00}), true,
         B({0x2D, 0x4E, 0x00, 0x00})},
        {"an odd last byte is dropped", B({0x2D, 0x4E, 0x41}), false, B({0x2D, 0x4E})},
        {"a zero unit first gives nothing", B({0x00, 0x00}), false, {}},
        {"nothing stays nothing, even with a terminator asked for", B({0x00, 0x00}), true, {}},
        {"fewer than two bytes", B({0x41}), true, {}},
        {"a zero byte inside a unit is not a zero unit", B({0x00, 0x4E, 0x41, 0x00}), false,
         B({0x00, 0x4E, 0x41, 0x00})},
    };
    for (const StripCase& c : cases)
        EXPECT_EQ(StripWideTerminator(c.in, c.addTerminator), c.out) << c.reason;
}

TEST(MultiByteToWide, InputEndsAtItsFirstZeroByte) {
    // The 61 becomes the unit 61 00, the 62 after the zero is ignored, and the last 00 00 is the
    // terminator.
    EXPECT_EQ(MultiByteToWide(B({0x61, 0x00, 0x62}), 936), B({0x61, 0x00, 0x00, 0x00}));
    // A zero at the start leaves no text, and then no terminator is added either.
    EXPECT_EQ(MultiByteToWide(B({0x00, 0x62}), 936), Bytes());
}

TEST(WideToAnsi, InputEndsAtItsFirstZeroUnit) {
    EXPECT_EQ(WideToAnsi(B({0x2D, 0x4E, 0x00, 0x00})), kZhong);
    EXPECT_EQ(WideToAnsi(B({0x2D, 0x4E, 0x87, 0x65})), kZhong + kWen);
    EXPECT_EQ(WideToAnsi(B({0x00, 0x00, 0x2D, 0x4E})), "");
}

TEST(WideToMultiByte, UnpairedSurrogateInUtf8IsTheReplacementCharacter) {
    // Bytes 00 D8 are the unit D800, a high surrogate, and the 0061 after it is no partner. UTF-8
    // gets U+FFFD as EF BF BD, while 936 gets a question mark.
    EXPECT_EQ(WideToMultiByte(B({0x00, 0xD8, 0x61, 0x00}), 65001), B({0xEF, 0xBF, 0xBD, 0x61}));
    EXPECT_EQ(WideToAnsi(B({0x00, 0xD8, 0x61, 0x00})), "?a");
}

TEST(CodePage, UnknownCodePageGivesEmpty) {
    EXPECT_EQ(MultiByteToWide(B("abc"), 12345), Bytes());
    EXPECT_EQ(WideToMultiByte(B({0x61, 0x00}), 12345), Bytes());
    EXPECT_EQ(WideToText(B({0x61, 0x00}), -1), "");
}

TEST(CodePage, ZeroIsTheLocaleCharacterSet) {
    // Copied into a string, because the buffer setlocale returns may be overwritten by a later
    // call.
    const std::string saved = setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // The code page is left out here and given as 0 in the next check; both are expected to follow
    // the locale.
    EXPECT_EQ(TextToBytes(WideToText(B({0x2D, 0x4E, 0x00, 0x00}))), B({0xE4, 0xB8, 0xAD}));
    EXPECT_EQ(MultiByteToWide(B({0xE4, 0xB8, 0xAD}), 0), B({0x2D, 0x4E, 0x00, 0x00}));
    ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
    // The C locale's set is ASCII, which has no "中".
    EXPECT_EQ(WideToText(B({0x2D, 0x4E, 0x61, 0x00})), "?a");
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    setlocale(LC_CTYPE, saved.c_str());
}

TEST(CodePage, EveryDoubleByteCharacterOf936SurvivesTheRoundTrip) {
    // Each two-byte code that decodes to a character (not to U+FFFD) must
    // encode back to the same two bytes, in both directions through UTF-8.
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 7F is not a second byte in GBK.
            if (trail == 0x7F) continue;
            const Text gbk =
                G({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)});
            const Bytes wide = AnsiToWide(gbk, true);
            // FD FF is U+FFFD in little-endian order, the sign of a code without a character.
            if (wide == B({0xFD, 0xFF})) continue;
            // One unit of two bytes: a pair decoded as two characters would fail here.
            ASSERT_EQ(wide.size(), 2u) << std::hex << lead << " " << trail;
            ASSERT_EQ(WideToAnsi(wide), gbk) << std::hex << lead << " " << trail;
            // The second way back goes through UTF-8 and DecodeCharset instead of the wide form.
            ASSERT_EQ(BytesToText(DecodeCharset(AnsiToUtf8(gbk))), gbk)
                << std::hex << lead << " " << trail;
            ++checked;
        }
    }
    // The loops try 126 * 190 = 23940 pairs. Without this bound the test would also pass if nearly
    // all of them were skipped as undecodable.
    EXPECT_GT(checked, 21000);  // GBK holds 21886 double-byte characters
}

}  // namespace
