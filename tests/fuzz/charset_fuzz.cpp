// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// DecodeCharset between a few named sets. Input: from, to and readPosition
// option bytes, then the bytes to convert.
#include <algorithm>
#include <optional>
#include <string_view>

#include "fuzz_input.h"
#include "text/charset.h"
#include "text/primitives.h"
#include "text/unicode_convert.h"

namespace {

const Text kNames[] = {"",     "UTF-8",      "GBK",       "Unicode", "unicodeFFFE", "gb2312",
                       "big5", "iso-8859-1", "shift_jis", "utf-16",  "us-ascii",    "no-such-set"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size, 3);
    const Text& from = kNames[in.Option(0) % kNameCount];
    const Text& to = kNames[in.Option(1) % kNameCount];
    const int skip = in.Int(2);
    const Bytes bytes = in.Rest();

    const Bytes whole = DecodeCharset(bytes, from, to);
    const Bytes rest = DecodeCharset(bytes, from, to, skip);
    if (skip < 0) {
        FUZZ_CHECK(rest.empty());
    } else {
        const size_t n = std::min(whole.size(), static_cast<size_t>(skip));
        FUZZ_CHECK(rest == Bytes(whole.begin() + static_cast<ptrdiff_t>(n), whole.end()));
    }
    if (from == "no-such-set" || to == "no-such-set") FUZZ_CHECK(whole.empty());
    if (whole.empty()) return 0;

    // The characters passed through a zero-terminated 936 Text.
    const Bytes text = DecodeCharset(bytes, from, "GBK");
    FUZZ_CHECK(std::find(text.begin(), text.end(), 0) == text.end());
    if (to.empty() || to == "GBK") FUZZ_CHECK(whole == text);
    if (to == "UTF-8") FUZZ_CHECK(whole.size() >= 3 && whole[0] == 0xEF && whole[1] == 0xBB);
    if (to == "Unicode") FUZZ_CHECK(whole.size() >= 4 && whole[0] == 0xFF && whole[1] == 0xFE);

    // Out to UTF-8 and back in gives the same 936 Text.
    FUZZ_CHECK(DecodeCharset(DecodeCharset(text, "GBK", "UTF-8"), "UTF-8", "GBK") == text);
    FUZZ_CHECK(DecodeCharset(DecodeCharset(text, "GBK", "Unicode"), "Unicode", "") == text);

    // The defaults: UTF-8 in, a leading mark dropped, 936 out, as the converters give it.
    if (from.empty() || from == "UTF-8") {
        std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
        std::u16string units;
        std::string gbk;
        FUZZ_CHECK(DecodeToUtf16(raw, "UTF-8", units) && EncodeFromUtf16(units, "GBK", gbk));
        gbk.resize(std::min(gbk.size(), gbk.find('\0')));
        FUZZ_CHECK(text == TextToBytes(gbk));
    }
    return 0;
}
