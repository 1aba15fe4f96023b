// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/characterinput.h"

#include "app/controlnames.h"
#include "app/messagebox.h"
#include "app/qtext.h"
#include "app/windowops.h"
#include "text/double_byte.h"
#include "text/primitives.h"

std::optional<Text> ReadCharacterInput() {
    const Text input = TextRemoveSpaces(ReadEditText(kCharacterEditName));
    const bool ok = IsDoubleByteText(input) && TextLength(input) == 2;
    if (!ok) {
        ShowMessageBox(QStringToText(QStringLiteral("请输入正确的汉字！")), 16,
                       QStringToText(QStringLiteral("系统提示")));
        return std::nullopt;
    }
    return input;
}
