// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Taking an address apart by plain text search: host, port, path.
#pragma once

#include <optional>

#include "text/types.h"

// The lower-case host of url ("http://" assumed when no scheme is given).
// mainDomainOnly keeps the last two labels; keepPort keeps ":port"; levels,
// when given (0 included), keeps the last levels+1 labels with mainDomainOnly
// and levels+2 without. Never fails: any text yields a host, maybe "".
Text UrlHost(const Text& url, bool mainDomainOnly = false, bool keepPort = false,
             std::optional<int> levels = std::nullopt);

// The port to connect to: the number after the host's last ":" (0 when it has
// no digits), else 443 for "https" addresses and 80 for the rest.
int UrlPort(const Text& url);

// The path with query and fragment in the address's own letter case; "/" when
// the address has none.
Text UrlPath(const Text& url);
