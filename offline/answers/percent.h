// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Strict percent-decoding of request text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Returns the bytes that `text` stands for: "%XX" (hex digits of either case)
// becomes its byte and, when `plusIsSpace`, "+" a space. A "%" that is not
// followed by two hex digits gives nullopt.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);
