// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window operations that the handlers use. Each takes the control itself
// or its layout name in the current main window; a missing control makes the
// operation do nothing (reads give "").
#pragma once

#include <QString>

#include "text/types.h"

class QWidget;

// The control of the current main window with this layout name; nullptr when
// there is no window or no such control.
QWidget* FindControl(const QString& name);

// Exactly what the edit box holds, in code page 936 ("?" for a character it
// cannot hold); "" when it is empty or not an edit box.
Text ReadEditText(QWidget* editBox);
Text ReadEditText(const QString& name);

// The label shows text from now on ("" clears it) and is repainted.
void SetLabelCaption(QWidget* label, const Text& text);
void SetLabelCaption(const QString& name, const Text& text);

// The picture box drops its image and shows data as a new one, the format
// recognised from the data's signature (PNG, GIF, BMP, JPEG, ICO, CUR). Empty
// or unreadable data leaves the box blank, without a message.
void SetPicture(QWidget* pictureBox, const Bytes& data);
void SetPicture(const QString& name, const Bytes& data);
