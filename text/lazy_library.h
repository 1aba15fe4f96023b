// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Shared libraries loaded at the first call of one of their functions rather
// than linked, so that start-up pays nothing for what the first frame does not
// need. A forwarding function of the library's own name looks the real one up.
#pragma once

// The library `soname`, loaded once with local symbols; null when it cannot
// be, which is said once on stderr.
void* LazyLibrary(const char* soname);

// The function `name` of the library `soname`; null when either is missing.
template <typename F>
F LazyFunction(const char* soname, const char* name) {
    void* LazySymbol(const char*, const char*);
    return reinterpret_cast<F>(LazySymbol(soname, name));
}

// In a forwarding function: `real` is the library's own function of that
// name, looked up once; the statement after the macro runs when it is missing.
#define LAZY_REAL(soname, name)                                              \
    static const auto real = LazyFunction<decltype(&::name)>(soname, #name); \
    if (!real)
