#include "text/charset.h"

#include <strings.h>
#include <algorithm>
#include <string>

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

}  // namespace

Bytes DecodeCharset(const Bytes& bytes, const Text& fromCharset, const Text& toCharset,
                    std::optional<int> readPosition) {
    const Charset from = Resolve(fromCharset.empty() ? Text("UTF-8") : fromCharset);
    const Charset to = Resolve(toCharset.empty() ? Text("GBK") : toCharset);
    if (from.converter.empty() || to.converter.empty()) return {};
    if (readPosition && *readPosition < 0) return {};
    if (bytes.empty()) return {};

    std::u16string units;
    const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!DecodeToUtf16(input, from.converter, units)) return {};
    if (!units.empty() && units.front() == 0xFEFF) units.erase(0, 1);

    // The characters pass through a code page 936 Text: what it cannot hold
    // becomes "?", and, the Text being zero-terminated, it ends at a zero.
    static const std::string gbk = CharsetCanonicalName("GBK");
    std::string text;
    if (!EncodeFromUtf16(units, gbk, text)) return {};
    text.resize(std::min(text.size(), text.find('\0')));
    if (text.empty()) return {};

    std::string out;
    if (to.converter == gbk) {
        out = std::move(text);
    } else {
        if (!DecodeToUtf16(text, gbk, units) || !EncodeFromUtf16(units, to.converter, out))
            return {};
        out.insert(0, to.bom);
    }
    const size_t skip = readPosition ? std::min(out.size(), static_cast<size_t>(*readPosition)) : 0;
    return Bytes(out.begin() + static_cast<ptrdiff_t>(skip), out.end());
}
