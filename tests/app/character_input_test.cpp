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
};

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
