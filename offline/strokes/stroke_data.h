// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Stroke outlines and medians of one character, and their JSON form in the stroke data.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A point in the data's 1024 box: x to the right, y up, from -124 to 900.
struct StrokePoint {
    double x = 0;
    double y = 0;
};

// Share of a picture's side left free on each side of the data's box.
constexpr double kGlyphMargin = 0.04;

// One outline command: 'M' and 'L' use p[0], 'Q' p[0..1], 'C' p[0..2], 'Z' none.
struct PathCommand {
    char op = 'Z';
    StrokePoint p[3];
};

struct Stroke {
    std::vector<PathCommand> outline;
    std::vector<StrokePoint> median;  // at least two points, in writing direction
};

using StrokeData = std::vector<Stroke>;

// How many points the command `op` uses; -1 for a command not listed above.
int PathCommandPoints(char op);

// Returns the commands of an outline path made of M, L, Q, C and Z with
// absolute coordinates; nullopt for anything else or a path that does not
// start with M.
std::optional<std::vector<PathCommand>> ParseOutlinePath(std::string_view d);

// Returns the strokes of one character's JSON ("strokes": outline paths,
// "medians": point lists); nullopt when malformed, when the two lists differ
// in length, or when there is no stroke.
std::optional<StrokeData> ParseStrokeJson(std::string_view json);
