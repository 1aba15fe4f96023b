// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The input check that both commands run first.
#pragma once

#include <optional>

#include "text/types.h"

// The edit box's content without its spaces when it is exactly one
// double-byte character; otherwise shows "请输入正确的汉字！" and gives nothing.
std::optional<Text> ReadCharacterInput();
