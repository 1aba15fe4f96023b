// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A shared library that loads but has none of the functions the program
// looks up in it: built under another library's name, it stands for a
// broken or foreign build of that library.
extern "C" int lindqua_stub_library() {
    return 0;
}
