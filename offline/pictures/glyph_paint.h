// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt drawing shared by the stroke animation and the step diagram.
#pragma once

#include "offline/strokes/stroke_data.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

// Maps the data's 1024 box (y up) onto the square `cell`, with a small margin.
QTransform GlyphTransform(const QRectF& cell);

// The outline of a stroke, in data coordinates.
QPainterPath OutlinePath(const Stroke& stroke);

// Length of the stroke's median, in data units.
double MedianLength(const Stroke& stroke);

// The median from its start up to `fraction` (0..1) of its length, in data coordinates.
QPainterPath PartialMedian(const Stroke& stroke, double fraction);

// Point at the start of the median, in data coordinates.
QPointF MedianStart(const Stroke& stroke);

// Point `distance` data units along the median from its start (its end when shorter).
QPointF PointAlongMedian(const Stroke& stroke, double distance);

// Paints the faint 田字格 of a cell: a frame, and dashed middle and diagonal lines.
void PaintGrid(QPainter& painter, const QRectF& cell, const QColor& frame, const QColor& lines);

// Fills the whole outline of a stroke.
void PaintStroke(QPainter& painter, const QTransform& toPixels, const Stroke& stroke,
                 const QColor& colour);

// Paints the part of a stroke that a thick round pen moving along the median
// has covered up to `fraction`, kept inside the stroke's outline.
void PaintPartialStroke(QPainter& painter, const QTransform& toPixels, const Stroke& stroke,
                        double fraction, const QColor& colour);

// The outline of `number` in a simple line font, `height` pixels tall,
// centred on `centre`; meant to be stroked with a pen.
QPainterPath NumberPath(int number, const QPointF& centre, double height);
