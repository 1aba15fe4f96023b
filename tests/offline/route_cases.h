// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Request targets and the route each asks for: the router's table, whose
// targets that are not served the provider's own tests also send it.
#pragma once

#include "offline/answers/route.h"

#include <string>
#include <vector>

struct RouteCase {
    Scheme scheme;
    std::string target;
    RouteKind kind;
    char32_t character;
    std::u32string text;
    const char* reason;
};

const std::vector<RouteCase>& RouteCases();
