// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Internal to the text library: the digest library loaded at first use.
#pragma once

// Whether libcrypto could be loaded (it is, at this call, if not before).
bool DigestLibraryLoaded();
