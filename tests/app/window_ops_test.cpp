// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading the edit box and setting the label, through GBK Text.
#include <QLabel>
#include <QLineEdit>

#include "app/controlnames.h"
#include "app/windowops.h"
#include "window_fixture.h"

namespace {

struct TextCase {
    const char* shown;  // UTF-8 of what the control holds
    const char* gbk;    // UTF-8 of the expected Text, converted to GBK
    const char* why;
};

const TextCase kEditTexts[] = {
    {"", "", "an empty box reads as \"\""},
    {"中", "中", "one character"},
    {" 中　a1", " 中　a1", "spaces are read as they stand"},
    {"ก", "?", "a character code page 936 cannot hold becomes '?'"},
};

using WindowOpsTest = WindowTest;

TEST_F(WindowOpsTest, ReadEditTextGivesTheBoxContentInGbk) {
    for (const TextCase& row : kEditTexts) {
        SCOPED_TRACE(row.why);
        edit()->setText(QString::fromUtf8(row.shown));
        EXPECT_EQ(ReadEditText(kCharacterEditName), Gbk(row.gbk));
        EXPECT_EQ(ReadEditText(edit()), Gbk(row.gbk));
    }
    EXPECT_EQ(ReadEditText(kWordsLabelName), "") << "not an edit box";
}

TEST_F(WindowOpsTest, SetLabelCaptionShowsACopyAndClears) {
    {
        Text caption = Gbk("组词： [中国] [中心]");
        SetLabelCaption(kWordsLabelName, caption);
        caption.assign(caption.size(), 'x');
    }
    EXPECT_EQ(label()->text(), QStringLiteral("组词： [中国] [中心]"));
    // Markup in a word is shown as it stands.
    SetLabelCaption(label(), Gbk("<b>粗</b>"));
    EXPECT_EQ(label()->text(), QStringLiteral("<b>粗</b>"));
    SetLabelCaption(label(), "");
    EXPECT_TRUE(label()->text().isEmpty());
}

TEST(WindowOpsWithoutWindow, DoNothing) {
    ASSERT_EQ(CurrentMainWindow(), nullptr);
    EXPECT_EQ(FindControl(kCharacterEditName), nullptr);
    EXPECT_EQ(ReadEditText(kCharacterEditName), "");
    SetLabelCaption(kWordsLabelName, "x");
    SetPicture(kAnimationBoxName, Bytes{1, 2, 3});
}

}  // namespace
