// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Pictures of a character that the stroke data does not hold, drawn from the
// installed fonts, decoded back as the program decodes them.
#include "offline/pictures/animation.h"
#include "offline/pictures/diagram.h"
#include "offline/pictures/glyph_outline.h"
#include "offline/pictures/glyph_paint.h"
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// 獰 is a GBK character outside GB2312 that the stroke data lacks.
constexpr char32_t kGbkOnly = U'獰';

QImage Decode(const Bytes& bytes, const char* format, int* frames = nullptr) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage first = reader.read().convertToFormat(QImage::Format_RGB32);
    if (frames) {
        *frames = first.isNull() ? 0 : 1;
        while (reader.canRead() && !reader.read().isNull()) ++*frames;
    }
    return first;
}

struct Colours {
    int black = 0;      // ink of strokes written
    int lightGrey = 0;  // strokes still to come
    int red = 0;
};

Colours CountColours(const QImage& image, const QRect& area) {
    Colours c;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const bool grey =
                std::abs(qRed(p) - qGreen(p)) < 8 && std::abs(qGreen(p) - qBlue(p)) < 8;
            c.black += grey && qRed(p) < 96;
            c.lightGrey += grey && qRed(p) >= 195 && qRed(p) <= 215;
            c.red += qRed(p) > 160 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    }
    return c;
}

TEST(GlyphOutlineTest, KaiGlyphsFillTheStrokeDataBox) {
    const auto outline = KaiGlyphOutline(kGbkOnly);
    ASSERT_TRUE(outline) << "fonts-arphic-ukai is installed by scripts/setup";
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const PathCommand& c : *outline) {
        const int points = c.op == 'Z' ? 0 : c.op == 'Q' ? 2 : c.op == 'C' ? 3 : 1;
        for (int k = 0; k < points; ++k) {
            left = std::min(left, c.p[k].x);
            right = std::max(right, c.p[k].x);
            bottom = std::min(bottom, c.p[k].y);
            top = std::max(top, c.p[k].y);
        }
    }
    EXPECT_EQ(outline->front().op, 'M');
    EXPECT_EQ(outline->back().op, 'Z');
    EXPECT_GE(left, 0);
    EXPECT_LE(right, 1024);
    EXPECT_GE(bottom, -124);
    EXPECT_LE(top, 900);
    EXPECT_GT(right - left, 600) << "a full-width character";
    EXPECT_GT(top - bottom, 600);
    EXPECT_FALSE(KaiGlyphOutline(0xE000)) << "no glyph for a private-use character";
}

// The characters the fonts are asked for, and where each must come from.
struct FontCase {
    char32_t c;
    bool kai;  // in the Kai font; else only in a second font
    const char* why;
};
const FontCase kFontCases[] = {
    {U'獰', true, "a GBK ideograph outside GB2312 in the Kai font"},
    {U'刏', false, "a GBK ideograph the Kai font lacks (8459)"},
    {U'劆', false, "another (84A0)"},
    {0xFA0E, false, "a compatibility ideograph of FE42, in neither Kai nor Zen Hei"},
    {U'§', true, "a double-byte sign below U+0100"},
    {U'Ａ', true, "a full-width letter"},
    {U'①', true, "a circled number"},
    {U'─', true, "a box-drawing line"},
    {U'￣', false, "the full-width macron (A3FE), not in the Kai font"},
    {U'‐', false, "the hyphen of A95C, not in the Kai font"},
    {0xE815, true, "FE50, a radical that code page 936 maps to private use as GB 18030 does"},
};

bool IsIdeograph(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}

TEST(GlyphOutlineTest, KaiFirstThenTheSecondFontThatHasTheCharacter) {
    for (const FontCase& row : kFontCases) {
        SCOPED_TRACE(row.why);
        std::string family;
        const auto outline = GlyphOutline(row.c, &family);
        ASSERT_TRUE(outline) << "scripts/setup installs fonts-wqy-zenhei and fonts-wqy-microhei";
        EXPECT_EQ(KaiGlyphOutline(row.c).has_value(), row.kai);
        if (row.kai) {
            EXPECT_EQ(family, kKaiFamily);
            EXPECT_EQ(OutlinePath(Stroke{*outline, {}}),
                      OutlinePath(Stroke{*KaiGlyphOutline(row.c), {}}));
        } else {
            EXPECT_NE(family, kKaiFamily);
            EXPECT_FALSE(family.empty());
        }
    }
    // UKai HK has a glyph at U+E000, but a private-use code means what its
    // font says, and no GBK character of that font is there.
    EXPECT_FALSE(GlyphOutline(0xE000));
    EXPECT_FALSE(GlyphOutline(U'　')) << "a space has no outline";
}

// Where the outline's ink may reach: the data's box and the margin around it
// that the cells keep.
QRectF Reach() {
    const double margin = 1024 * kGlyphMargin;
    return QRectF(-margin, -124 - margin, 1024 + 2 * margin, 1024 + 2 * margin);
}

// Every double-byte character of code page 936 but the private-use ones and
// the ideographic space has a glyph, and it stays inside the cell.
TEST(GlyphOutlineTest, EveryDoubleByteCharacterOfCodePage936HasAGlyphThatFitsItsCell) {
    int characters = 0;
    std::vector<std::string> missing, outside;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const Bytes wide = AnsiToWide(Text{char(lead), char(trail)}, true);
            ASSERT_EQ(wide.size(), 2u);
            const char32_t c = wide[0] | (wide[1] << 8);
            if ((c >= 0xE000 && c <= 0xF8FF) || c == U'　') continue;
            ++characters;
            char code[16];
            std::snprintf(code, sizeof code, "%02X%02X U+%04X", lead, trail, unsigned(c));
            const auto outline = GlyphOutline(c);
            if (!outline) {
                missing.push_back(code);
                continue;
            }
            const QRectF bounds = OutlinePath(Stroke{*outline, {}}).boundingRect();
            if (!Reach().contains(bounds)) outside.push_back(code);
        }
    }
    EXPECT_EQ(characters, 20924 + 866) << "the ideographs and the other signs";
    EXPECT_TRUE(missing.empty()) << missing.size() << " without a glyph, first " << missing[0];
    EXPECT_TRUE(outside.empty()) << outside.size() << " reach out of the cell, first "
                                 << outside[0];
}

// The darkest colour in the area, the solid pixels of whatever is drawn there.
QRgb Darkest(const QImage& image, const QRect& area) {
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(darkest)) darkest = image.pixel(x, y);
    return darkest;
}

// The commonest colour of the area but the white ground: the solid pixels of
// a glyph with strokes wider than their anti-aliased edges.
QRgb CommonestInk(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++counts[image.pixel(x, y)];
    QRgb commonest = qRgb(255, 255, 255);
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) most = count, commonest = colour;
    return commonest;
}

TEST(GlyphOutlineTest, StillPictureIsTheFinishedCharacterInInk) {
    for (const FontCase& row : kFontCases) {
        SCOPED_TRACE(row.why);
        const auto outline = GlyphOutline(row.c);
        ASSERT_TRUE(outline);
        int frames = 0;
        const QImage image = Decode(EncodeGif(RenderGlyphStill(*outline)), "gif", &frames);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(frames, 1) << "a single frame: there is nothing to animate";
        EXPECT_EQ(image.size(), QSize(kAnimationSize, kAnimationSize));
        // The glyph's solid pixels are the black of strokes written.
        EXPECT_EQ(Darkest(image, image.rect()), qRgb(0, 0, 0));
        if (IsIdeograph(row.c)) {
            EXPECT_EQ(CommonestInk(image, image.rect()), qRgb(0, 0, 0));
        }
        EXPECT_GT(CountColours(image, image.rect()).black, 40) << "the glyph is drawn";
    }
    const Colours ideograph =
        CountColours(Decode(EncodeGif(RenderGlyphStill(*GlyphOutline(U'刏'))), "gif"),
                     QRect(0, 0, kAnimationSize, kAnimationSize));
    EXPECT_GT(ideograph.black, kAnimationSize * kAnimationSize / 20);
    EXPECT_TRUE(RenderGlyphStill({}).frames.empty());
}

TEST(GlyphOutlineTest, DiagramIsOneCellAndACaptionBesideItThatSaysThereIsNoStrokeOrder) {
    std::vector<std::vector<PathCommand>> caption;
    for (char32_t k : std::u32string_view(U"无笔顺")) caption.push_back(*KaiGlyphOutline(k));
    const DiagramLayout one = LayOutDiagram(1, kDiagramWidth, kDiagramHeight);
    const QRect cell(one.left, one.top, one.cell, one.cell);
    for (const FontCase& row : kFontCases) {
        SCOPED_TRACE(row.why);
        const auto outline = GlyphOutline(row.c);
        ASSERT_TRUE(outline);
        const QImage image =
            Decode(EncodePng(RenderNoStrokeOrderDiagram(*outline, caption)), "png");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(kDiagramWidth, kDiagramHeight));
        EXPECT_EQ(Darkest(image, cell), qRgb(0, 0, 0)) << "the glyph in black";
        if (IsIdeograph(row.c)) {
            EXPECT_EQ(CommonestInk(image, cell), qRgb(0, 0, 0));
        }
        EXPECT_EQ(
            CountColours(
                image,
                cell.adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, kDiagramWidth, kDiagramHeight)))
                .red,
            0)
            << "no caption on the character";
        // The cell is what it is without a caption: nothing covers the glyph.
        const QImage bare = Decode(EncodePng(RenderNoStrokeOrderDiagram(*outline, {})), "png");
        EXPECT_EQ(image.copy(cell.adjusted(-1, -1, 1, 1)
                                 .intersected(QRect(0, 0, kDiagramWidth, kDiagramHeight))),
                  bare.copy(cell.adjusted(-1, -1, 1, 1)
                                .intersected(QRect(0, 0, kDiagramWidth, kDiagramHeight))));
        // The caption is written in red to the right of the cell; nothing is left of it.
        const QRect right(cell.right() + 2, 0, kDiagramWidth - cell.right() - 2, kDiagramHeight);
        const QRect left(0, 0, cell.left() - 1, kDiagramHeight);
        EXPECT_GT(CountColours(image, right).red, 150);
        int marks = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marks += left.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(marks, 0);
    }
}

}  // namespace
