// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Pictures of a character that the stroke data does not hold, drawn from the
// installed Kai font, decoded back as the program decodes them.
#include "offline/pictures/animation.h"
#include "offline/pictures/diagram.h"
#include "offline/pictures/glyph_outline.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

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

TEST(GlyphOutlineTest, StillPictureIsTheGlyphInTheGreyOfStrokesToCome) {
    const auto outline = KaiGlyphOutline(kGbkOnly);
    ASSERT_TRUE(outline);
    const Animation still = RenderGlyphStill(*outline);
    const Bytes gif = EncodeGif(still);
    int frames = 0;
    const QImage image = Decode(gif, "gif", &frames);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(frames, 1) << "a single frame: there is nothing to animate";
    EXPECT_EQ(image.size(), QSize(kAnimationSize, kAnimationSize));
    const Colours c = CountColours(image, image.rect());
    EXPECT_EQ(c.black, 0) << "no stroke is shown as written";
    EXPECT_GT(c.lightGrey, kAnimationSize * kAnimationSize / 20) << "the glyph is drawn";
    EXPECT_TRUE(RenderGlyphStill({}).frames.empty());
}

TEST(GlyphOutlineTest, DiagramIsOneCellThatSaysThereIsNoStrokeOrder) {
    const auto outline = KaiGlyphOutline(kGbkOnly);
    ASSERT_TRUE(outline);
    std::vector<std::vector<PathCommand>> caption;
    for (char32_t k : std::u32string_view(U"无笔顺")) caption.push_back(*KaiGlyphOutline(k));
    const QImage image = Decode(EncodePng(RenderNoStrokeOrderDiagram(*outline, caption)), "png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(kDiagramWidth, kDiagramHeight));
    const DiagramLayout one = LayOutDiagram(1, kDiagramWidth, kDiagramHeight);
    const QRect cell(one.left, one.top, one.cell, one.cell);
    const Colours inside = CountColours(image, cell);
    EXPECT_EQ(inside.black, 0);
    EXPECT_GT(inside.lightGrey, one.cell * one.cell / 20) << "the glyph in grey";
    // The caption is written in red across the lower part of the cell.
    const QRect upper(cell.left(), cell.top(), cell.width(), cell.height() * 6 / 10);
    const QRect lower(cell.left(), upper.bottom() + 1, cell.width(),
                      cell.height() - upper.height());
    EXPECT_GT(CountColours(image, lower).red, 150);
    EXPECT_EQ(CountColours(image, upper).red, 0);
    // Nothing outside the one cell.
    int marks = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!cell.adjusted(-1, -1, 1, 1).contains(x, y))
                marks += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(marks, 0);
}

}  // namespace
