// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Stroke data reading, and the GIF and PNG encoders decoded by Qt.
#include "offline/pictures/animation.h"
#include "offline/pictures/diagram.h"
#include "offline/strokes/stroke_data.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <limits>

namespace {

TEST(OutlinePathTest, ReadsAbsoluteCommandsAndRejectsTheRest) {
    struct Case {
        const char* d;
        std::string ops;  // "" when rejected
    };
    const Case cases[] = {
        {"M 254 596 Q 244 603 202 608 L 306 381 C 261 585 259 594 254 596 Z", "MQLCZ"},
        {"M 1.5 -2 L 3,4 Z M 5 6 L 7 8 Z", "MLZMLZ"},
        {"L 1 2", ""},
        {"M 1", ""},
        {"M 1 2 X 3 4", ""},
        {"M 1 2 l 3 4", ""},
        {"M 1 2 L 3 y", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto got = ParseOutlinePath(c.d);
        std::string ops;
        if (got)
            for (const PathCommand& command : *got) ops.push_back(command.op);
        EXPECT_EQ(ops, c.ops) << c.d;
    }
    const auto q = ParseOutlinePath("M 1 2 Q 3 4 5 6");
    ASSERT_TRUE(q);
    EXPECT_EQ((*q)[1].p[1].x, 5);
    EXPECT_EQ((*q)[1].p[1].y, 6);
}

TEST(StrokeJsonTest, NeedsOneMedianPerOutline) {
    struct Case {
        const char* json;
        int strokes;  // -1 when rejected
        const char* reason;
    };
    const Case cases[] = {
        {R"({"strokes": ["M 0 0 L 10 0 L 10 10 Z"], "medians": [[[1, 1], [9, 9]]], "radStrokes": [0]})",
         1, "one stroke"},
        {R"({"strokes": ["M 0 0 L 1 1 Z"], "medians": [[[1, 1]]]})", 1, "a one-point median"},
        {R"({"strokes": ["M 0 0 L 1 1 Z", "M 0 0 L 1 1 Z"], "medians": [[[1, 1], [2, 2]]]})", -1,
         "counts differ"},
        {R"({"strokes": [], "medians": []})", -1, "no stroke"},
        {R"({"strokes": ["Q 0 0"], "medians": [[[1, 1], [2, 2]]]})", -1, "a bad outline"},
        {R"({"strokes": ["M 0 0 L 1 1 Z"], "medians": [[[1], [2, 2]]]})", -1, "a bad point"},
        {R"({"strokes": ["M 0 0 L 1 1 Z"], "medians": [[]]})", -1, "an empty median"},
        {"[1, 2]", -1, "not an object"},
        {"{", -1, "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto data = ParseStrokeJson(c.json);
        EXPECT_EQ(data ? static_cast<int>(data->size()) : -1, c.strokes);
        if (data && !data->empty()) {
            EXPECT_GE(data->front().median.size(), 2u);
        }
    }
}

std::vector<QImage> DecodeGif(const Bytes& gif, std::vector<int>* delays) {
    QByteArray data(reinterpret_cast<const char*>(gif.data()), static_cast<qsizetype>(gif.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> frames;
    while (reader.canRead()) {
        QImage frame = reader.read();
        if (frame.isNull()) break;
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        delays->push_back(reader.nextImageDelay());
    }
    return frames;
}

TEST(GifEncodeTest, FramesKeepWhatDidNotChange) {
    // Three 8 x 8 frames over a 3-colour palette: a square drawn in the
    // second, nothing changed in the third.
    Animation a;
    a.size = 8;
    a.palette = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}};
    std::vector<unsigned char> first(64, 2);
    for (int i = 0; i < 8; ++i) first[static_cast<size_t>(i * 8 + i)] = 1;  // a grey diagonal
    std::vector<unsigned char> second = first;
    for (int y = 2; y < 4; ++y)
        for (int x = 5; x < 7; ++x) second[static_cast<size_t>(y * 8 + x)] = 0;
    a.frames = {{first, 10}, {second, 20}, {second, 30}};

    std::vector<int> delays;
    const std::vector<QImage> frames = DecodeGif(EncodeGif(a), &delays);
    ASSERT_EQ(frames.size(), 2u) << "a frame that changes nothing only lengthens the one before";
    EXPECT_EQ(delays, (std::vector<int>{100, 500}));
    const std::vector<unsigned char>* expected[] = {&first, &second};
    for (size_t f = 0; f < frames.size(); ++f) {
        ASSERT_EQ(frames[f].size(), QSize(8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(qGray(frames[f].pixel(x, y)),
                          a.palette[(*expected[f])[static_cast<size_t>(y * 8 + x)]][0])
                    << "frame " << f << " at " << x << "," << y;
    }
}

TEST(GifEncodeTest, DelaysBeyondSixteenBitsAreClampedNotWrapped) {
    Animation a;
    a.size = 2;
    a.palette = {{0, 0, 0}, {255, 255, 255}};
    const std::vector<unsigned char> one = {0, 1, 0, 1}, other = {1, 0, 1, 0};
    // 65,535 hundredths fit; 65,536 would be written as 0, and a still frame
    // lengthened past the limit likewise, even by delays whose sum overflows an int.
    constexpr int kMost = std::numeric_limits<int>::max();
    a.frames = {{one, 65535},  {other, 65536}, {one, 40000}, {one, 40000},
                {other, 7},    {one, kMost},   {one, kMost}, {other, 3},
                {other, kMost}};
    std::vector<int> delays;
    ASSERT_EQ(DecodeGif(EncodeGif(a), &delays).size(), 6u);
    EXPECT_EQ(delays, (std::vector<int>{655350, 655350, 655350, 70, 655350, 655350}));
}

TEST(GifEncodeTest, RefusesInconsistentAnimations) {
    Animation a;
    a.size = 2;
    a.palette = {{0, 0, 0}, {255, 255, 255}};
    EXPECT_TRUE(EncodeGif(a).empty()) << "no frame";
    a.frames = {{{0, 1, 0}, 5}};
    EXPECT_TRUE(EncodeGif(a).empty()) << "a frame of the wrong size";
    a.frames = {{{0, 1, 0, 2}, 5}};
    EXPECT_TRUE(EncodeGif(a).empty()) << "an index outside the palette";
    a.frames = {{{0, 1, 0, 1}, 5}};
    EXPECT_FALSE(EncodeGif(a).empty());
}

TEST(PngEncodeTest, DecodesToTheSamePixels) {
    RgbImage image;
    image.width = 3;
    image.height = 2;
    image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 255, 255, 255};
    const Bytes png = EncodePng(image);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    ASSERT_EQ(decoded.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const size_t i = static_cast<size_t>((y * 3 + x) * 3);
            EXPECT_EQ(decoded.pixel(x, y), qRgb(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]));
        }
    }
    image.rgb.pop_back();
    EXPECT_TRUE(EncodePng(image).empty()) << "pixels do not match the size";
}

TEST(DiagramLayoutTest, CellsFitTheBoxInRows) {
    struct Case {
        int count;
        int cell;
        int columns;
        int rows;
    };
    const Case cases[] = {{1, 160, 1, 1}, {4, 85, 4, 1}, {5, 78, 3, 2}, {9, 67, 5, 2}};
    for (const Case& c : cases) {
        const DiagramLayout l = LayOutDiagram(c.count, kDiagramWidth, kDiagramHeight);
        EXPECT_EQ(l.cell, c.cell) << c.count;
        EXPECT_EQ(l.columns, c.columns) << c.count;
        EXPECT_EQ(l.rows, c.rows) << c.count;
    }
    // Up to the most strokes a character has, every cell stays inside the box.
    for (int count = 1; count <= 64; ++count) {
        const DiagramLayout l = LayOutDiagram(count, kDiagramWidth, kDiagramHeight);
        SCOPED_TRACE(count);
        ASSERT_GT(l.cell, 0);
        EXPECT_GE(l.columns * l.rows, count);
        EXPECT_LT((l.rows - 1) * l.columns, count) << "no empty row";
        EXPECT_GE(l.left, 0);
        EXPECT_GE(l.top, 0);
        EXPECT_LE(l.left * 2 + l.columns * l.cell, kDiagramWidth);
        EXPECT_LE(l.top * 2 + l.rows * l.cell, kDiagramHeight);
    }
    EXPECT_EQ(LayOutDiagram(0, kDiagramWidth, kDiagramHeight).cell, 0);
}

TEST(RenderTest, StreamedAnimationIsTheSameGif) {
    StrokeData strokes(2);
    strokes[0].outline = *ParseOutlinePath("M 100 700 L 900 700 L 900 600 L 100 600 Z");
    strokes[0].median = {{120, 650}, {880, 650}};
    strokes[1].outline = *ParseOutlinePath("M 450 850 L 550 850 L 550 -50 L 450 -50 Z");
    strokes[1].median = {{500, 830}, {500, -30}};
    const Bytes whole = EncodeGif(RenderAnimation(strokes, 64));
    ASSERT_GT(whole.size(), 100u);
    EXPECT_EQ(RenderAnimationGif(strokes, 64), whole);
    EXPECT_TRUE(RenderAnimationGif({}, 64).empty());
}

TEST(RenderTest, DiagramCellsKeepTheirStrokesToThemselves) {
    // Stroke 1 runs from the box far out to the right, where cell 2 is; a
    // small diagram holds many strokes in cells smaller than their numbers.
    struct Case {
        StrokeData strokes;
        int width;
        int height;
        const char* reason;
    };
    Stroke wide{*ParseOutlinePath("M 300 400 L 2000 400 L 2000 600 L 300 600 Z"),
                {{320, 500}, {1980, 500}}};
    Stroke small{*ParseOutlinePath("M 100 100 L 200 100 L 200 200 Z"), {{110, 110}, {190, 190}}};
    const Case cases[] = {
        {{wide, small}, kDiagramWidth, kDiagramHeight, "a stroke beyond the data's box"},
        {StrokeData(3, small), 21, 11, "numbers larger than their cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const RgbImage image = RenderStepDiagram(c.strokes, c.width, c.height);
        const DiagramLayout l = LayOutDiagram(static_cast<int>(c.strokes.size()), c.width, c.height);
        ASSERT_EQ(image.width, c.width);
        ASSERT_GT(l.cell, 0);
        // The first cell's right neighbour starts after a gap of background.
        int drawn = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool inFirst = x >= l.left && x < l.left + l.cell && y >= l.top &&
                                     y < l.top + l.cell;
                const bool inOthers = x >= l.left + l.cell + 4 && y >= l.top && y < l.top + l.cell;
                if (inFirst || inOthers) continue;
                const unsigned char* p =
                    &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(c.width) +
                                static_cast<size_t>(x)) * 3];
                drawn += p[0] != 255 || p[1] != 255 || p[2] != 255;
            }
        EXPECT_EQ(drawn, 0) << "pixels drawn outside the cells";
    }
}

TEST(RenderTest, EmptyDataGivesNoPicture) {
    EXPECT_TRUE(RenderAnimation({}).frames.empty());
    EXPECT_TRUE(RenderStepDiagram({}).rgb.empty());
}

}  // namespace
