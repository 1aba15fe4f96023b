// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The input check of both commands, and the message box it shows.
#include <QLineEdit>

#include "app/characterinput.h"
#include "app/messagebox.h"
#include "app/qtext.h"
#include "window_fixture.h"

namespace {

struct InputCase {
    const char* typed;     // UTF-8, as the user typed it
    const char* accepted;  // UTF-8 of the accepted input; nullptr: rejected
    const char* why;
};

const InputCase kInputCases[] = {
    {" 中 ", "中", "ASCII blanks around the character are removed"},
    {"中　", "中", "an ideographic space is removed"},
    {"　中 ", "中", "both kinds of space together"},
    {"Ａ", "Ａ", "a full-width letter is one double-byte character"},
    {"§", "§", "a double-byte symbol below U+0100"},
    {"中国", nullptr, "two characters"},
    {"a", nullptr, "a single-byte letter"},
    {"1", nullptr, "a single-byte digit"},
    {"中a", nullptr, "a character followed by a single-byte letter"},
    {"", nullptr, "an empty edit box"},
    {"   ", nullptr, "ASCII spaces only"},
    {"　　", nullptr, "ideographic spaces only"},
    {"\xf0\x9f\x98\x80", nullptr, "a character outside code page 936 becomes '?'"},
    {"學", "學", "a traditional character, 8C 57: its second byte is below 0x80"},
    {" 丂 ", "丂", "the first character of GBK's first extension area, 81 40, in blanks"},
    {"\xee\x80\x80", "\xee\x80\x80", "U+E000, the first of the user-defined area AA A1"},
    {"€", nullptr, "the one-byte euro sign, 80"},
    {"€€", nullptr, "two euro signs are two characters"},
};

// Byte sequences as code page 936 reads them, over its areas and the edges
// of its character walk.
struct BytesCase {
    const char* bytes;
    bool one;
    const char* why;
};

const BytesCase kBytesCases[] = {
    {"\xB0\xA1", true, "GB2312's first ideograph, 啊"},
    {"\xF7\xFE", true, "GB2312's last ideograph, 齄"},
    {"\xA1\xA2", true, "a GB2312 sign, 、"},
    {"\xA3\xC1", true, "a GB2312 full-width letter, Ａ"},
    {"\x81\x40", true, "the first extension area's first, 丂"},
    {"\x8C\x57", true, "學, in the first extension area"},
    {"\xA0\xFE", true, "the first extension area's last"},
    {"\xAA\x40", true, "the second extension area's first"},
    {"\xDF\x40", true, "這, a second byte of 0x40 in the second extension area"},
    {"\xFE\xA0", true, "the second extension area's last"},
    {"\xA8\x40", true, "the signs added to GB2312's rows, ˊ"},
    {"\xAA\xA1", true, "the user-defined area AA A1 to AF FE"},
    {"\xF8\xA1", true, "the user-defined area F8 A1 to FE FE"},
    {"\xFE\xFE", true, "the last double-byte position"},
    {"\xA1\x40", true, "the user-defined area A1 40 to A7 A0"},
    {"\xA7\xA0", true, "that area's last"},
    {"\x81\x7E", true, "the second byte just below 0x7F"},
    {"\x81\x80", true, "the second byte just above 0x7F"},
    {"\x81", false, "a lead byte alone"},
    {"\xFE", false, "the last lead byte alone"},
    {"\x81\x7F", false, "a second byte of 0x7F"},
    {"\x81\xFF", false, "a second byte of 0xFF"},
    {"\x81\x3F", false, "a second byte below 0x40"},
    {"\x81 ", false, "a lead byte and a space"},
    {"\xFF\x40", false, "0xFF leads nothing"},
    {"\x80", false, "the one-byte euro sign"},
    {"\x80\x80", false, "two euro signs"},
    {"\x80\x40", false, "the euro sign and '@'"},
    {"\xD6\xD0\xB9\xFA", false, "two characters, 中国"},
    {"\xD6\xD0"
     "a",
     false, "a character and a letter"},
    {"\x81\x40\x81", false, "a character and a lead byte alone"},
    {"ab", false, "two letters"},
    {"a", false, "one letter"},
    {"", false, "nothing"},
};

TEST(IsOneDoubleByteCharacter, FollowsTheCharacterWalkOfCodePage936) {
    for (const BytesCase& row : kBytesCases) {
        EXPECT_EQ(IsOneDoubleByteCharacter(row.bytes), row.one) << row.why;
    }
}

using CharacterInputTest = WindowTest;

TEST_F(CharacterInputTest, AcceptsExactlyOneDoubleByteCharacter) {
    for (const InputCase& row : kInputCases) {
        SCOPED_TRACE(row.why);
        edit()->setText(QString::fromUtf8(row.typed));
        MessageBoxCloser closer;
        const std::optional<Text> input = ReadCharacterInput();
        if (row.accepted) {
            ASSERT_TRUE(input.has_value());
            EXPECT_EQ(*input, Gbk(row.accepted));
            EXPECT_TRUE(closer.seen().empty());
        } else {
            EXPECT_FALSE(input.has_value());
            ASSERT_EQ(closer.seen().size(), 1u);
            const SeenMessageBox& box = closer.seen().front();
            EXPECT_EQ(box.text, QStringLiteral("请输入正确的汉字！"));
            EXPECT_EQ(box.title, QStringLiteral("系统提示"));
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            EXPECT_TRUE(box.applicationModal);
            EXPECT_FALSE(box.hasOwner);
        }
        // The check changes nothing in the window.
        EXPECT_EQ(edit()->text(), QString::fromUtf8(row.typed));
    }
}

struct StyleCase {
    int style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Windows message-box style flags: icon bits and button bits.
const StyleCase kStyles[] = {
    {0, QMessageBox::NoIcon, QMessageBox::Ok},
    {16, QMessageBox::Critical, QMessageBox::Ok},
    {32 | 1, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel},
    {48 | 2, QMessageBox::Warning, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
    {64 | 3, QMessageBox::Information, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    {16 | 4, QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No},
    {5, QMessageBox::NoIcon, QMessageBox::Retry | QMessageBox::Cancel},
};

TEST(ShowMessageBox, MapsStyleFlagsAndConvertsTexts) {
    for (const StyleCase& row : kStyles) {
        SCOPED_TRACE(row.style);
        MessageBoxCloser closer;
        ShowMessageBox(Gbk("正文 text"), row.style, Gbk("标题"));
        ASSERT_EQ(closer.seen().size(), 1u);
        EXPECT_EQ(closer.seen()[0].text, QStringLiteral("正文 text"));
        EXPECT_EQ(closer.seen()[0].title, QStringLiteral("标题"));
        EXPECT_EQ(closer.seen()[0].icon, row.icon);
        EXPECT_EQ(closer.seen()[0].buttons, row.buttons);
    }
}

}  // namespace
