// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/strokes/stroke_data.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<std::vector<StrokePoint>> ParseMedian(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<StrokePoint> median;
    for (const QJsonValue& point : value.toArray()) {
        const QJsonArray xy = point.toArray();
        if (!point.isArray() || xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble())
            return std::nullopt;
        median.push_back({xy[0].toDouble(), xy[1].toDouble()});
    }
    if (median.empty()) return std::nullopt;
    if (median.size() == 1) median.push_back(median.front());
    return median;
}

}  // namespace

std::optional<StrokeData> ParseStrokeJson(std::string_view json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue strokes = root.value("strokes");
    const QJsonValue medians = root.value("medians");
    if (!strokes.isArray() || !medians.isArray()) return std::nullopt;
    const QJsonArray outlineList = strokes.toArray();
    const QJsonArray medianList = medians.toArray();
    if (outlineList.isEmpty() || outlineList.size() != medianList.size()) return std::nullopt;

    StrokeData data;
    for (qsizetype k = 0; k < outlineList.size(); ++k) {
        if (!outlineList[k].isString()) return std::nullopt;
        const QByteArray d = outlineList[k].toString().toUtf8();
        auto outline =
            ParseOutlinePath(std::string_view(d.constData(), static_cast<size_t>(d.size())));
        auto median = ParseMedian(medianList[k]);
        if (!outline || !median) return std::nullopt;
        data.push_back({std::move(*outline), std::move(*median)});
    }
    return data;
}
