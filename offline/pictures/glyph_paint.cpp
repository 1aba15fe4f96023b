// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/pictures/glyph_paint.h"

#include <QImage>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The data's box: 1024 units, y up from -124 to 900.
constexpr double kBox = 1024.0;
constexpr double kTop = 900.0;
// Width of the pen that writes a stroke, in data units: wide enough to reach
// the outline on both sides of the median, which the outline then trims.
constexpr double kPenWidth = 170.0;

// One digit in a unit box (y down), as lines and curves.
QPainterPath DigitPath(int digit) {
    QPainterPath p;
    switch (digit) {
        case 0:
            p.addEllipse(QRectF(0, 0, 1, 1));
            break;
        case 1:
            p.moveTo(0.18, 0.24);
            p.lineTo(0.58, 0);
            p.lineTo(0.58, 1);
            break;
        case 2:
            p.arcMoveTo(QRectF(0, 0, 1, 0.56), 155);
            p.arcTo(QRectF(0, 0, 1, 0.56), 155, -200);
            p.lineTo(0, 1);
            p.lineTo(1, 1);
            break;
        case 3:
            p.arcMoveTo(QRectF(0.06, 0, 0.88, 0.5), 150);
            p.arcTo(QRectF(0.06, 0, 0.88, 0.5), 150, -240);
            p.arcTo(QRectF(0, 0.5, 1, 0.5), 90, -250);
            break;
        case 4:
            p.moveTo(0.72, 1);
            p.lineTo(0.72, 0);
            p.lineTo(0, 0.68);
            p.lineTo(1, 0.68);
            break;
        case 5:
            p.moveTo(0.92, 0);
            p.lineTo(0.14, 0);
            p.lineTo(0.07, 0.46);
            p.cubicTo(0.4, 0.3, 1.0, 0.36, 1.0, 0.68);
            p.cubicTo(1.0, 1.02, 0.3, 1.08, 0.0, 0.86);
            break;
        case 6:
            p.moveTo(0.86, 0.04);
            p.cubicTo(0.3, -0.08, 0.0, 0.3, 0.0, 0.69);
            p.addEllipse(QRectF(0, 0.38, 1, 0.62));
            break;
        case 7:
            p.moveTo(0, 0);
            p.lineTo(1, 0);
            p.lineTo(0.34, 1);
            break;
        case 8:
            p.addEllipse(QRectF(0.07, 0, 0.86, 0.47));
            p.addEllipse(QRectF(0, 0.47, 1, 0.53));
            break;
        default:
            p.addEllipse(QRectF(0, 0, 1, 0.62));
            p.moveTo(1, 0.31);
            p.cubicTo(1.0, 0.78, 0.7, 1.06, 0.14, 0.96);
            break;
    }
    return p;
}

}  // namespace

QTransform GlyphTransform(const QRectF& cell) {
    const double side = std::min(cell.width(), cell.height());
    const double inner = side * (1 - 2 * kGlyphMargin);
    const double scale = inner / kBox;
    const double left = cell.center().x() - inner / 2;
    const double top = cell.center().y() - inner / 2;
    // x' = left + x * scale, y' = top + (kTop - y) * scale
    return QTransform(scale, 0, 0, -scale, left, top + kTop * scale);
}

QPainterPath OutlinePath(const Stroke& stroke) {
    QPainterPath path;
    for (const PathCommand& c : stroke.outline) {
        switch (c.op) {
            case 'M':
                path.moveTo(c.p[0].x, c.p[0].y);
                break;
            case 'L':
                path.lineTo(c.p[0].x, c.p[0].y);
                break;
            case 'Q':
                path.quadTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y);
                break;
            case 'C':
                path.cubicTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
                break;
            default:
                path.closeSubpath();
                break;
        }
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

double MedianLength(const Stroke& stroke) {
    double length = 0;
    for (size_t i = 1; i < stroke.median.size(); ++i)
        length += std::hypot(stroke.median[i].x - stroke.median[i - 1].x,
                             stroke.median[i].y - stroke.median[i - 1].y);
    return length;
}

QPainterPath PartialMedian(const Stroke& stroke, double fraction) {
    QPainterPath path;
    if (stroke.median.empty()) return path;
    const double want = std::clamp(fraction, 0.0, 1.0) * MedianLength(stroke);
    path.moveTo(stroke.median[0].x, stroke.median[0].y);
    double done = 0;
    for (size_t i = 1; i < stroke.median.size(); ++i) {
        const StrokePoint& a = stroke.median[i - 1];
        const StrokePoint& b = stroke.median[i];
        const double piece = std::hypot(b.x - a.x, b.y - a.y);
        if (done + piece >= want) {
            const double t = piece > 0 ? (want - done) / piece : 0;
            path.lineTo(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
            return path;
        }
        path.lineTo(b.x, b.y);
        done += piece;
    }
    return path;
}

QPointF MedianStart(const Stroke& stroke) {
    if (stroke.median.empty()) return {};
    return {stroke.median[0].x, stroke.median[0].y};
}

QPointF PointAlongMedian(const Stroke& stroke, double distance) {
    const double length = MedianLength(stroke);
    const QPainterPath part = PartialMedian(stroke, length > 0 ? distance / length : 0);
    return part.isEmpty() ? QPointF() : part.currentPosition();
}

void PaintGrid(QPainter& painter, const QRectF& cell, const QColor& frame, const QColor& lines) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen dashed(lines, 1, Qt::CustomDashLine);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    const QRectF r = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    const double cx = std::floor(r.center().x()) + 0.5;
    const double cy = std::floor(r.center().y()) + 0.5;
    painter.drawLine(QPointF(cx, r.top()), QPointF(cx, r.bottom()));
    painter.drawLine(QPointF(r.left(), cy), QPointF(r.right(), cy));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawLine(r.topLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomLeft());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(frame, 1));
    painter.drawRect(r);
    painter.restore();
}

void PaintStroke(QPainter& painter, const QTransform& toPixels, const Stroke& stroke,
                 const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(toPixels);
    painter.fillPath(OutlinePath(stroke), colour);
    painter.restore();
}

void PaintPartialStroke(QPainter& painter, const QTransform& toPixels, const Stroke& stroke,
                        double fraction, const QColor& colour) {
    if (fraction <= 0) return;
    if (fraction >= 1) {
        PaintStroke(painter, toPixels, stroke, colour);
        return;
    }
    const QPainterPath outline = OutlinePath(stroke);
    const QRect area =
        toPixels.mapRect(outline.boundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (area.isEmpty()) return;
    // The outline's coverage, then only where the pen has been: both edges stay smooth.
    const QTransform toLayer = toPixels * QTransform::fromTranslate(-area.left(), -area.top());
    QImage pen(area.size(), QImage::Format_ARGB32_Premultiplied);
    pen.fill(Qt::transparent);
    {
        QPainter p(&pen);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setTransform(toLayer);
        p.setPen(QPen(Qt::black, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(PartialMedian(stroke, fraction));
    }
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setTransform(toLayer);
        p.fillPath(outline, colour);
        p.resetTransform();
        // Drawing the whole pen image reaches every pixel, so the outline
        // survives only where the pen has been.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, pen);
    }
    painter.drawImage(area.topLeft(), layer);
}

QPainterPath NumberPath(int number, const QPointF& centre, double height) {
    const std::string digits = std::to_string(std::max(0, number));
    const double width = height * 0.56;
    const double gap = height * 0.2;
    const double total =
        static_cast<double>(digits.size()) * width + static_cast<double>(digits.size() - 1) * gap;
    QPainterPath path;
    double x = centre.x() - total / 2;
    for (char d : digits) {
        QTransform place(width, 0, 0, height, x, centre.y() - height / 2);
        path.addPath(place.map(DigitPath(d - '0')));
        x += width + gap;
    }
    return path;
}
