// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// ScriptEscape: pure ASCII in escape()'s alphabet, and for a text without
// backslashes or line breaks it unescapes to the text's UTF-16 form (its
// apostrophes as U+2019). Input: flags; then the text and the replacement.
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "reference_walk.h"
#include "text/code_page.h"
#include "text/script_escape.h"

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // escape() writes upper-case digits only
}

bool IsPlain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("@*_+-./").find(c) != std::string_view::npos;
}

// The UTF-16 units an escape() result stands for; nullopt when it is not one.
std::optional<std::u16string> Unescape(const Text& r) {
    std::u16string units;
    for (size_t i = 0; i < r.size();) {
        if (IsPlain(r[i])) {
            units.push_back(static_cast<char16_t>(r[i++]));
            continue;
        }
        if (r[i] != '%') return std::nullopt;
        const bool wide = i + 1 < r.size() && r[i + 1] == 'u';
        const size_t digits = wide ? 4 : 2, from = i + (wide ? 2 : 1);
        if (from + digits > r.size()) return std::nullopt;
        unsigned v = 0;
        for (size_t k = 0; k < digits; ++k) {
            const int d = Hex(r[from + k]);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
        }
        // Each unit has one form only: below 0x100 always "%XX", and plain ones plain.
        if (wide ? v < 0x100 : IsPlain(static_cast<char>(v))) return std::nullopt;
        units.push_back(static_cast<char16_t>(v));
        i = from + digits;
    }
    return units;
}

Text ReplaceAll(const Text& t, const Text& from, const Text& to) {
    return reference::Replace(t, from, to, std::nullopt, std::nullopt, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 1);
    const bool brackets = in.Flag(0, 0), punctuation = in.Flag(0, 1);
    const Text text = in.Field();
    const Text replacement = in.Flag(0, 2) ? in.Field() : Text();

    const Text plain = ScriptEscape(text);
    for (char c : plain) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
    const std::optional<std::u16string> units = Unescape(plain);
    FUZZ_CHECK(units.has_value());

    const Text prepared = ReplaceAll(text, "'", "\xA1\xAF");
    const bool literal = prepared.find_first_of("\\\r\n") == Text::npos;
    const Bytes wide = AnsiToWide(prepared, true);
    std::u16string expected;
    for (size_t i = 0; i + 1 < wide.size(); i += 2)
        expected.push_back(static_cast<char16_t>(wide[i] | wide[i + 1] << 8));
    const bool lineBreak = expected.find_first_of(u"\r\n\u2028\u2029") != std::u16string::npos;
    if (literal && !lineBreak && expected.find(u'\'') == std::u16string::npos)
        FUZZ_CHECK(*units == expected);
    if (lineBreak) FUZZ_CHECK(plain.empty());

    // The options rewrite that result, in their order.
    Text r = plain;
    if (brackets)
        for (auto [from, to] : {std::pair{"%7B", "{"},
                                {"%7D", "}"},
                                {"%5B", "["},
                                {"%5D", "]"},
                                {"%28", "("},
                                {"%29", ")"}})
            r = ReplaceAll(r, from, to);
    if (punctuation)
        for (auto [from, to] : {std::pair{"%3A", ":"}, {"%2C", ","}, {"%22", "\""}})
            r = ReplaceAll(r, from, to);
    if (replacement != "%u" && !reference::Trim(replacement).empty())
        r = ReplaceAll(r, "%u", replacement);
    r = ReplaceAll(r, "\xA1\xAF", "'");
    FUZZ_CHECK(ScriptEscape(text, brackets, punctuation, replacement) == r);
    return 0;
}
