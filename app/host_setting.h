// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The form of a host setting: host[:port], nothing more. A URL, a user name,
// a path or a second port in it is a mistake that would send the requests
// somewhere the setting does not say plainly.
#pragma once

#include <string>

#include "text/types.h"

struct HostSetting {
    Text value;         // host[:port], the host in its ASCII form; "" when refused
    std::string fault;  // why the setting is refused; "" when taken
};

// Reads a setting's UTF-8 value as host[:port]: a host name (letters, digits,
// "-", "_", ".", or a name in another script, given in its IDNA form) and an
// optional port of 1 to 65535.
HostSetting ReadHostSetting(const std::string& utf8);

// Why a setting that goes into requests cannot be taken: "" when it can.
// Control characters (CR LF among them) would end a header line early.
std::string ControlCharacterFault(const std::string& value);
