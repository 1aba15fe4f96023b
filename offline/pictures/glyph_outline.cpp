// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/pictures/glyph_outline.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The data's box: 1024 units from -124 to 900.
constexpr double kBox = 1024.0;
constexpr double kBottom = -124.0;

// Reads the font file with pread rather than mapping it, so that the glyphs
// looked at do not stay in the provider's resident memory.
unsigned long ReadAt(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                     unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;  // a seek: 0 when it can be made
    const int fd = static_cast<int>(stream->descriptor.value);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void CloseStream(FT_Stream stream) {
    close(static_cast<int>(stream->descriptor.value));
}

// Font units to the data's box: y' = y * scale + shift (x likewise, its
// shift set per glyph).
struct Placement {
    double scale = 1;
    double shift = 0;
};

// A face read through its own descriptor; the stream lives as long as the face.
struct Face {
    FT_Face face = nullptr;
    FT_StreamRec stream{};
};

// The file and face index of the Kai family itself, not fontconfig's nearest
// substitute; "" when it is not installed.
std::string KaiFile(int* index) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kKaiFamily));
    if (!pattern) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(family), kKaiFamily) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetInteger(match, FC_INDEX, 0, index) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    return file;
}

// An installed font that may stand in for the Kai font, opened when first needed.
struct Fallback {
    std::string file;
    int index = 0;
    std::string family;
    FcCharSet* charset = nullptr;  // the characters it has glyphs for
    FT_Face face = nullptr;
    Placement placement;
    bool tried = false;
};

// The outline fonts for simplified Chinese other than the Kai face, in
// fontconfig's order of preference for that language.
std::vector<Fallback> ListFallbacks(const std::string& kaiFile, int kaiIndex) {
    std::vector<Fallback> fallbacks;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return fallbacks;
    FcLangSet* chinese = FcLangSetCreate();
    FcLangSetAdd(chinese, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddLangSet(pattern, FC_LANG, chinese);
    FcLangSetDestroy(chinese);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!sorted) return fallbacks;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        FcLangSet* languages = nullptr;
        FcCharSet* charset = nullptr;
        FcBool outline = FcFalse;
        int index = 0;
        // The sort ranks every font; only those made for the language count.
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch ||
            FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
            FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch ||
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
            FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangEqual)
            continue;
        const std::string path = reinterpret_cast<const char*>(file);
        if (path == kaiFile && index == kaiIndex) continue;
        Fallback f;
        f.file = path;
        f.index = index;
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
            f.family = reinterpret_cast<const char*>(family);
        f.charset = FcCharSetCopy(charset);
        fallbacks.push_back(std::move(f));
    }
    FcFontSetDestroy(sorted);
    return fallbacks;
}

// Everything found and opened, kept for the provider's life.
struct Fonts {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    FT_Face kai = nullptr;
    Placement kaiPlacement;
    std::vector<Fallback> fallbacks;

    // The face `index` of `file`, or nullptr.
    FT_Face Open(const std::string& file, int index) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_size <= 0) {
            close(fd);
            return nullptr;
        }
        auto f = std::make_unique<Face>();
        f->stream.size = static_cast<unsigned long>(st.st_size);
        f->stream.descriptor.value = fd;
        f->stream.read = ReadAt;
        f->stream.close = CloseStream;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &f->stream;
        // A face that cannot be opened has closed its stream already.
        if (FT_Open_Face(library, &args, index, &f->face) != 0) return nullptr;
        if (f->face->units_per_EM == 0) {
            FT_Done_Face(f->face);
            return nullptr;
        }
        faces.push_back(std::move(f));
        return faces.back()->face;
    }
};

bool IsPrivateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD);
}

struct Outline {
    std::vector<PathCommand> commands;
    double scale = 1;
    double left = 0;   // added to x after scaling
    double shift = 0;  // added to y after scaling
    StrokePoint Point(const FT_Vector* v) const {
        return {static_cast<double>(v->x) * scale + left,
                static_cast<double>(v->y) * scale + shift};
    }
};

int MoveTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    if (!o->commands.empty()) o->commands.push_back({'Z', {}});
    o->commands.push_back({'M', {o->Point(to)}});
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->commands.push_back({'L', {o->Point(to)}});
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->commands.push_back({'Q', {o->Point(control), o->Point(to)}});
    return 0;
}
int CubicTo(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
    auto* o = static_cast<Outline*>(user);
    o->commands.push_back({'C', {o->Point(a), o->Point(b), o->Point(to)}});
    return 0;
}

// Loads the outline of `c` into the face's slot, in font units; false
// without a glyph or an outline.
bool LoadOutline(FT_Face face, char32_t c) {
    if (!face) return false;
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    return glyph != 0 &&
           FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) ==
               0 &&
           face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

// The em square, from the font's typographic descender up (the bottom of its
// ideographs' design box; Kai's is the data's own), fills the data's box.
Placement EmPlacement(FT_Face face) {
    Placement p;
    p.scale = kBox / face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double descender =
        os2 && os2->sTypoAscender > os2->sTypoDescender ? os2->sTypoDescender : face->descender;
    p.shift = kBottom - descender * p.scale;
    return p;
}

// A second font's ideographs drawn as large as Kai's and at the same height:
// its 国 spans what Kai's spans. Hei faces fill more of their em square than
// Kai does, and past its top. The em placement when either lacks 国.
Placement MatchedPlacement(FT_Face face, FT_Face kai, const Placement& kaiPlacement) {
    constexpr char32_t kReference = U'国';
    FT_BBox want{}, have{};
    if (!LoadOutline(kai, kReference)) return EmPlacement(face);
    FT_Outline_Get_CBox(&kai->glyph->outline, &want);
    if (!LoadOutline(face, kReference)) return EmPlacement(face);
    FT_Outline_Get_CBox(&face->glyph->outline, &have);
    if (have.yMax <= have.yMin || want.yMax <= want.yMin) return EmPlacement(face);
    Placement p;
    p.scale = kaiPlacement.scale * static_cast<double>(want.yMax - want.yMin) /
              static_cast<double>(have.yMax - have.yMin);
    const double middle =
        static_cast<double>(want.yMax + want.yMin) / 2 * kaiPlacement.scale + kaiPlacement.shift;
    p.shift = middle - static_cast<double>(have.yMax + have.yMin) / 2 * p.scale;
    return p;
}

// The outline of `c` in `face`, placed by `placement` and centred across the
// box; nullopt without a glyph or an outline.
std::optional<std::vector<PathCommand>> OutlineOf(FT_Face face, const Placement& placement,
                                                  char32_t c) {
    if (!LoadOutline(face, c)) return std::nullopt;
    Outline o;
    o.scale = placement.scale;
    o.shift = placement.shift;
    // A full-width glyph keeps its place in its em square, centred; a
    // narrower one has its ink centred, as some fonts' narrow advances are
    // narrower than the ink itself.
    const FT_Pos advance = face->glyph->metrics.horiAdvance;
    if (advance >= face->units_per_EM) {
        o.left = (kBox - static_cast<double>(advance) * o.scale) / 2;
    } else {
        FT_BBox ink{};
        FT_Outline_Get_CBox(&face->glyph->outline, &ink);
        o.left = kBox / 2 - static_cast<double>(ink.xMin + ink.xMax) / 2 * o.scale;
    }
    const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &o) != 0 || o.commands.empty())
        return std::nullopt;
    o.commands.push_back({'Z', {}});
    return o.commands;
}

std::mutex gFontMutex;

// The fonts, found at the first call; the caller holds gFontMutex.
Fonts& InstalledFonts() {
    static Fonts* fonts = [] {
        auto* f = new Fonts;
        if (!FcInit() || FT_Init_FreeType(&f->library) != 0) {
            f->library = nullptr;
            return f;
        }
        int index = 0;
        const std::string file = KaiFile(&index);
        if (!file.empty()) f->kai = f->Open(file, index);
        if (f->kai) f->kaiPlacement = EmPlacement(f->kai);
        f->fallbacks = ListFallbacks(file, index);
        return f;
    }();
    return *fonts;
}

}  // namespace

std::optional<std::vector<PathCommand>> KaiGlyphOutline(char32_t c) {
    std::lock_guard<std::mutex> lock(gFontMutex);
    const Fonts& fonts = InstalledFonts();
    return OutlineOf(fonts.kai, fonts.kaiPlacement, c);
}

std::optional<std::vector<PathCommand>> GlyphOutline(char32_t c, std::string* family) {
    std::lock_guard<std::mutex> lock(gFontMutex);
    Fonts& fonts = InstalledFonts();
    if (auto outline = OutlineOf(fonts.kai, fonts.kaiPlacement, c)) {
        if (family) *family = kKaiFamily;
        return outline;
    }
    if (IsPrivateUse(c)) return std::nullopt;
    for (Fallback& f : fonts.fallbacks) {
        if (!FcCharSetHasChar(f.charset, c)) continue;
        if (!f.tried) {
            f.tried = true;
            f.face = fonts.Open(f.file, f.index);
            if (f.face) f.placement = MatchedPlacement(f.face, fonts.kai, fonts.kaiPlacement);
        }
        if (auto outline = OutlineOf(f.face, f.placement, c)) {
            if (family) *family = f.family;
            return outline;
        }
    }
    return std::nullopt;
}
