// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The three value types that every routine of the program takes and returns.
#pragma once

#include <string>
#include <vector>

// Byte text in code page 936 (GBK). Lengths and positions count bytes, 1-based.
using Text = std::string;

// A byte buffer: raw data, UTF-8 or UTF-16LE.
using Bytes = std::vector<unsigned char>;

// An ordered, growable array of Text; elements may be empty.
using TextArray = std::vector<Text>;
