// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/diagram.h"

#include "offline/glyph_paint.h"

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
            const double room = radius + 2.5;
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
    RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), static_cast<size_t>(width) * 3,
                    out.rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) *
                                                                  static_cast<size_t>(width) * 3));
    return out;
}
