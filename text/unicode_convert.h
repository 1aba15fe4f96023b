// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Internal to the text library: conversion between named character sets and
// UTF-16 through ICU converters, so that the ICU handles stay in one file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/types.h"

// The character-set name that stands for a Windows code page number: 936 is
// "GBK", 65001 "UTF-8", 0 the locale's set. "" when there is none.
std::string CodePageCharset(int codePage);

// The converter's canonical name ("UTF-8", "windows-936-2000", ...); "" when unknown.
std::string CharsetCanonicalName(const std::string& charset);

// Decodes bytes in charset to UTF-16 units. Malformed input becomes U+FFFD.
// False for an unknown charset or a failed conversion.
bool DecodeToUtf16(std::string_view bytes, const std::string& charset, std::u16string& units);

// Encodes UTF-16 units in charset. Characters that a non-Unicode charset cannot
// hold become "?"; an unpaired surrogate written as UTF-8 becomes U+FFFD.
// False for an unknown charset or a failed conversion.
bool EncodeFromUtf16(std::u16string_view units, const std::string& charset, std::string& bytes);

// Appends to gbk the code page 936 bytes of UTF-8 input up to its first zero
// byte: the same bytes as DecodeToUtf16(utf8, "UTF-8") then
// EncodeFromUtf16(units, "GBK") give before their first zero, made in one pass
// that copies ASCII straight through and looks other characters up in a table
// filled as they are met; what the table cannot take (malformed sequences,
// characters beyond the BMP) goes through the converters.
// False when a conversion fails; gbk then holds a part of the output.
bool Utf8ToGbk(std::string_view utf8, Bytes& gbk);

// The ASCII form of a UTF-8 host name by the IDNA rules of UTS #46
// (non-transitional): labels in other scripts as "xn--" punycode, letters
// lower-cased. Nothing when the name is not a valid one.
std::optional<std::string> IdnaToAscii(std::string_view utf8);
