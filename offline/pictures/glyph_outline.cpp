// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/pictures/glyph_outline.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_StreamRec stream{};
    ~Font() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// The file and face index of the Kai family itself, not fontconfig's nearest
// substitute; "" when it is not installed.
std::string KaiFile(int* index) {
    if (!FcInit()) return {};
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

std::mutex gFontMutex;

// The opened face, or nullptr; the caller holds gFontMutex.
FT_Face Face() {
    static Font* font = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        int index = 0;
        const std::string file = KaiFile(&index);
        auto* f = new Font;
        const int fd = file.empty() ? -1 : open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        FT_Open_Args args{};
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
            f->stream.size = static_cast<unsigned long>(st.st_size);
            f->stream.descriptor.value = fd;
            f->stream.read = ReadAt;
            f->stream.close = CloseStream;
            args.flags = FT_OPEN_STREAM;
            args.stream = &f->stream;
        } else if (fd >= 0) {
            close(fd);
        }
        if (args.stream && FT_Init_FreeType(&f->library) == 0 &&
            FT_Open_Face(f->library, &args, index, &f->face) == 0 && f->face->units_per_EM > 0) {
            font = f;
        } else {
            delete f;
        }
    }
    return font ? font->face : nullptr;
}

struct Outline {
    std::vector<PathCommand> commands;
    double scale = 1;
    double shift = 0;  // added to y after scaling
    StrokePoint Point(const FT_Vector* v) const {
        return {static_cast<double>(v->x) * scale, static_cast<double>(v->y) * scale + shift};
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

}  // namespace

std::optional<std::vector<PathCommand>> KaiGlyphOutline(char32_t c) {
    std::lock_guard<std::mutex> lock(gFontMutex);
    FT_Face face = Face();
    if (!face) return std::nullopt;
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0 ||
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) !=
            0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;
    // The em square, from the descender up, fills the data's box.
    Outline o;
    o.scale = kBox / face->units_per_EM;
    o.shift = kBottom - static_cast<double>(face->descender) * o.scale;
    const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &o) != 0 || o.commands.empty())
        return std::nullopt;
    o.commands.push_back({'Z', {}});
    return o.commands;
}
