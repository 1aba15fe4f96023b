// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Conversions of paths between GBK Text and the UTF-8 of the file system.
#pragma once

#include <string>

#include "text/types.h"

// The UTF-8 form of a GBK path ("" for ""); a 0x5C trail byte stays inside its character.
std::string ToSystemPath(const Text& path);
// A UTF-8 path as UTF-16LE bytes with one zero unit; empty for "".
Bytes SystemPathToWide(const std::string& path);
