// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/charset.h"

#include <strings.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/unicode_convert.h"

namespace {

struct Charset {
    std::string converter;  // ICU converter name; "" when the name is unknown
    std::string bom;        // what writing text in it starts with
};

Charset Resolve(const Text& name) {
    // The stream object's names for UTF-16: little-endian "Unicode" and its
    // big-endian twin; both write a byte-order mark.
    if (strcasecmp(name.c_str(), "Unicode") == 0 && name.find('\0') == Text::npos)
        return {"UTF-16LE", "\xFF\xFE"};
    if (strcasecmp(name.c_str(), "unicodeFFFE") == 0 && name.find('\0') == Text::npos)
        return {"UTF-16BE", "\xFE\xFF"};
    const std::string canonical = CharsetCanonicalName(name);
    if (canonical.empty()) return {};
    if (canonical == "UTF-8") return {canonical, "\xEF\xBB\xBF"};
    return {canonical, ""};
}

const std::string& Gbk() {
    static const std::string name = CharsetCanonicalName("GBK");
    return name;
}

const std::string& Utf8() {
    static const std::string name = CharsetCanonicalName("UTF-8");
    return name;
}

// The GBK Text of the input: decoded from the converter, a leading byte-order
// mark dropped, ended at a zero. Empty on failure.
Bytes ToText(const Bytes& bytes, const std::string& converter) {
    std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Bytes text;
    // UTF-8 takes the one-pass way, which gives the same bytes; only inputs
    // too long for the converters' lengths stay with them, to fail the same.
    if (converter == Utf8() && input.size() <= INT32_MAX / 4) {
        // Only a leading EF BB BF decodes to a leading mark; Utf8ToGbk ends
        // at the zero byte, the only one that decodes to a zero character.
        if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
        if (!Utf8ToGbk(input, text)) return {};
        return text;
    }
    std::u16string units;
    if (!DecodeToUtf16(input, converter, units)) return {};
    if (!units.empty() && units.front() == 0xFEFF) units.erase(0, 1);
    std::string gbk;
    if (!EncodeFromUtf16(units, Gbk(), gbk)) return {};
    gbk.resize(std::min(gbk.size(), gbk.find('\0')));
    return Bytes(gbk.begin(), gbk.end());
}

}  // namespace

Bytes DecodeCharset(const Bytes& bytes, const Text& fromCharset, const Text& toCharset,
                    std::optional<int> readPosition) {
    static const Charset utf8 = Resolve("UTF-8"), gbk = Resolve("GBK");
    const Charset from = fromCharset.empty() ? utf8 : Resolve(fromCharset);
    const Charset to = toCharset.empty() ? gbk : Resolve(toCharset);
    if (from.converter.empty() || to.converter.empty()) return {};
    if (readPosition && *readPosition < 0) return {};
    if (bytes.empty()) return {};

    // The characters pass through a code page 936 Text: what it cannot hold
    // becomes "?", and, the Text being zero-terminated, it ends at a zero.
    Bytes out = ToText(bytes, from.converter);
    if (out.empty()) return {};
    if (to.converter != Gbk()) {
        std::u16string units;
        std::string encoded;
        const std::string_view text(reinterpret_cast<const char*>(out.data()), out.size());
        if (!DecodeToUtf16(text, Gbk(), units) || !EncodeFromUtf16(units, to.converter, encoded))
            return {};
        out.assign(to.bom.begin(), to.bom.end());
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    const size_t skip = readPosition ? std::min(out.size(), static_cast<size_t>(*readPosition)) : 0;
    out.erase(out.begin(), out.begin() + static_cast<ptrdiff_t>(skip));
    return out;
}
