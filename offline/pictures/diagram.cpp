// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/pictures/diagram.h"

#include "offline/pictures/glyph_paint.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 4;
const QColor kBackground(255, 255, 255);
const QColor kGridFrame(190, 190, 190);
const QColor kGridLines(220, 220, 220);
const QColor kDone(0, 0, 0);
const QColor kCurrent(214, 32, 32);
const QColor kNumber(255, 255, 255);

RgbImage ToRgb(const QImage& image) {
    RgbImage out;
    out.width = image.width();
    out.height = image.height();
    const size_t row = static_cast<size_t>(out.width) * 3;
    out.rgb.resize(row * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(image.constScanLine(y), row,
                    out.rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
    return out;
}

}  // namespace

DiagramLayout LayOutDiagram(int count, int width, int height) {
    DiagramLayout best;
    if (count <= 0 || width <= 0 || height <= 0) return best;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const int cell =
            std::min((width - (columns - 1) * kGap) / columns, (height - (rows - 1) * kGap) / rows);
        if (cell > best.cell) {
            best.cell = cell;
            best.columns = columns;
            best.rows = rows;
        }
    }
    if (best.cell <= 0) return {};
    best.left = (width - best.columns * best.cell - (best.columns - 1) * kGap) / 2;
    best.top = (height - best.rows * best.cell - (best.rows - 1) * kGap) / 2;
    return best;
}

RgbImage RenderStepDiagram(const StrokeData& strokes, int width, int height) {
    const DiagramLayout layout = LayOutDiagram(static_cast<int>(strokes.size()), width, height);
    if (layout.cell <= 0) return {};
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(kBackground);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (size_t k = 0; k < strokes.size(); ++k) {
            const int column = static_cast<int>(k) % layout.columns;
            const int row = static_cast<int>(k) / layout.columns;
            const QRectF cell(layout.left + column * (layout.cell + kGap),
                              layout.top + row * (layout.cell + kGap), layout.cell, layout.cell);
            // Strokes beyond the data's box, or a number too big for a
            // small cell, would reach into the cells beside it.
            p.setClipRect(cell);
            PaintGrid(p, cell, kGridFrame, kGridLines);
            const QTransform toPixels = GlyphTransform(cell);
            for (size_t j = 0; j < k; ++j) PaintStroke(p, toPixels, strokes[j], kDone);
            PaintStroke(p, toPixels, strokes[k], kCurrent);

            // The number sits on a small red disc just before the stroke's
            // start, so it leaves the stroke visible and reads on any ground.
            const double height = std::clamp(layout.cell * 0.11, 6.0, 11.0);
            const int number = static_cast<int>(k) + 1;
            const double radius = height * (number >= 10 ? 0.95 : 0.75);
            const QPointF start = toPixels.map(MedianStart(strokes[k]));
            const QPointF ahead = toPixels.map(PointAlongMedian(strokes[k], 60.0));
            QPointF back = start - ahead;
            const double length = std::hypot(back.x(), back.y());
            back = length > 0.01 ? back / length : QPointF(0, 0);
            const QPointF wanted = start + back * (radius * 0.9);
            // Inside the cell's frame, clear of it.
            const double room = std::min(radius + 2.5, layout.cell / 2.0);
            QPointF centre(std::clamp(wanted.x(), cell.left() + room, cell.right() - room),
                           std::clamp(wanted.y(), cell.top() + room, cell.bottom() - room));
            p.setPen(QPen(kBackground, 1.0));
            p.setBrush(kCurrent);
            p.drawEllipse(centre, radius, radius);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kNumber, std::max(1.0, height * 0.15), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.drawPath(NumberPath(number, centre, height));
        }
    }
    return ToRgb(image);
}

RgbImage RenderNoStrokeOrderDiagram(const std::vector<PathCommand>& glyph,
                                    const std::vector<std::vector<PathCommand>>& caption, int width,
                                    int height) {
    const DiagramLayout layout = LayOutDiagram(1, width, height);
    if (glyph.empty() || layout.cell <= 0) return {};
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(kBackground);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF cell(layout.left, layout.top, layout.cell, layout.cell);
        PaintGrid(p, cell, kGridFrame, kGridLines);
        PaintStroke(p, GlyphTransform(cell), Stroke{glyph, {}}, kDone);
        if (!caption.empty() && width - cell.right() > 2 * kGap) {
            // Side by side in the room right of the cell, clear of the
            // character, centred there and on the cell's middle.
            const double count = static_cast<double>(caption.size());
            const double room = width - cell.right() - kGap;
            const double side = std::min(cell.height() * 0.2, room / (count + 0.4));
            const double left = cell.right() + kGap + (room - side * count) / 2;
            for (size_t k = 0; k < caption.size(); ++k) {
                const QRectF box(left + side * static_cast<double>(k), cell.center().y() - side / 2,
                                 side, side);
                PaintStroke(p, GlyphTransform(box), Stroke{caption[k], {}}, kCurrent);
            }
        }
    }
    return ToRgb(image);
}
