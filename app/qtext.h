// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Conversion between the program's GBK Text and Qt's strings, through UTF-16.
#pragma once

#include <QString>

#include "text/types.h"

// The GBK bytes of a Qt string; characters that code page 936 cannot hold
// become "?". "" for an empty string.
Text QStringToText(const QString& string);
// A Qt string from GBK bytes; "" for empty or undecodable text.
QString TextToQString(const Text& text);
