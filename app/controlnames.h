// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's control names, by which the window operations find them.
#pragma once

#include <QString>

inline const QString kAnimationBoxName = QStringLiteral("图片框1");
inline const QString kDiagramBoxName = QStringLiteral("图片框2");
inline const QString kCharacterEditName = QStringLiteral("编辑框1");
inline const QString kLookupButtonName = QStringLiteral("按钮1");
inline const QString kReadAloudButtonName = QStringLiteral("按钮2");
inline const QString kWordsLabelName = QStringLiteral("标签1");
