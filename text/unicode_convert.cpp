#include "text/unicode_convert.h"

#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter Open(const std::string& charset) {
    // ucnv_open("") would open the default converter; a name with a zero byte
    // would be read only up to it.
    if (charset.empty() || charset.find('\0') != std::string::npos) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    Converter c(ucnv_open(charset.c_str(), &error));
    if (U_FAILURE(error)) return nullptr;
    return c;
}

bool IsUnicodeForm(const UConverter* c) {
    switch (ucnv_getType(c)) {
        case UCNV_UTF8:
        case UCNV_UTF16_BigEndian:
        case UCNV_UTF16_LittleEndian:
        case UCNV_UTF16:
        case UCNV_UTF32_BigEndian:
        case UCNV_UTF32_LittleEndian:
        case UCNV_UTF32:
        case UCNV_UTF7:
        case UCNV_CESU8:
        case UCNV_IMAP_MAILBOX:
        case UCNV_SCSU:
        case UCNV_BOCU1:
            return true;
        default:
            return false;
    }
}

// Writes the substitution character for every character the target cannot
// hold. ICU's own callback leaves out invisible ones such as U+FEFF and U+200B;
// a code page's conversion turns them into "?" like any other.
void SubstituteEveryCharacter(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                              UChar32, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, error);
}

}  // namespace

std::string CodePageCharset(int codePage) {
    switch (codePage) {
        case 936:
            return "GBK";
        case 65001:
            return "UTF-8";
        case 0: {
            const char* set = nl_langinfo(CODESET);
            return set ? std::string(set) : std::string();
        }
        default:
            if (codePage < 0) return {};
            return "windows-" + std::to_string(codePage);
    }
}

bool CharsetKnown(const std::string& charset) {
    return Open(charset) != nullptr;
}

std::string CharsetCanonicalName(const std::string& charset) {
    Converter c = Open(charset);
    if (!c) return {};
    UErrorCode error = U_ZERO_ERROR;
    const char* name = ucnv_getName(c.get(), &error);
    return U_SUCCESS(error) && name ? std::string(name) : std::string();
}

bool DecodeToUtf16(std::string_view bytes, const std::string& charset, std::u16string& units) {
    units.clear();
    Converter c = Open(charset);
    if (!c) return false;
    if (bytes.empty()) return true;
    if (bytes.size() > INT32_MAX / 2) return false;
    const int32_t length = static_cast<int32_t>(bytes.size());
    units.resize(static_cast<size_t>(length) + 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(c.get(), units.data(), static_cast<int32_t>(units.size()),
                                        bytes.data(), length, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            units.resize(static_cast<size_t>(n) + 1);
            continue;
        }
        if (U_FAILURE(error)) break;
        units.resize(static_cast<size_t>(n));
        return true;
    }
    units.clear();
    return false;
}

bool EncodeFromUtf16(std::u16string_view units, const std::string& charset, std::string& bytes) {
    bytes.clear();
    Converter c = Open(charset);
    if (!c) return false;
    if (units.empty()) return true;
    if (units.size() > INT32_MAX / 4) return false;
    if (!IsUnicodeForm(c.get())) {
        UErrorCode error = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &error);
        ucnv_setFromUCallBack(c.get(), SubstituteEveryCharacter, nullptr, nullptr, nullptr, &error);
        if (U_FAILURE(error)) return false;
    }
    const int32_t length = static_cast<int32_t>(units.size());
    const int64_t room = (static_cast<int64_t>(length) + 10) * ucnv_getMaxCharSize(c.get());
    bytes.resize(static_cast<size_t>(std::min<int64_t>(room, INT32_MAX)));
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = ucnv_fromUChars(c.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                          units.data(), length, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            bytes.resize(static_cast<size_t>(n) + 1);
            continue;
        }
        if (U_FAILURE(error)) break;
        bytes.resize(static_cast<size_t>(n));
        return true;
    }
    bytes.clear();
    return false;
}
