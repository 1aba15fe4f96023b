// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Hexadecimal hash digests.
#pragma once

#include "text/types.h"

constexpr int CALG_MD5 = 0x8003;
constexpr int CALG_SHA1 = 0x8004;
constexpr int CALG_SHA_256 = 0x800C;
constexpr int CALG_SHA_384 = 0x800D;
constexpr int CALG_SHA_512 = 0x800E;

// Upper-case hex, two digits per digest byte; "" for an unknown algorithm or failure.
Text HashHex(const Bytes& bytes, int algorithm, int digestLength);
// 32 lower-case digits (upperCase: upper); short16 gives digits 9 to 24.
Text Md5Hex(const Bytes& bytes, bool upperCase = false, bool short16 = false);
