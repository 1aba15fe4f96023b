// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Host names as the network takes them: resolvers and certificates know a
// name in another script only in its ASCII ("xn--") form.
#pragma once

#include <optional>
#include <string>

#include "text/types.h"

// The ASCII form of a host name given in UTF-8: unchanged when it is ASCII
// already, else its IDNA form (UTS #46). Nothing when it is no valid name.
std::optional<std::string> HostNameFromUtf8(const std::string& utf8);

// The same for a host name in code page 936, as a URL's Text holds it.
std::optional<std::string> HostNameFromText(const Text& host);
