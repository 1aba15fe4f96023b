// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>

void* LazyLibrary(const LazyLibraryName& library) {
    static std::mutex lock;
    static std::map<std::string, void*> loaded;  // null: tried and missing
    std::lock_guard<std::mutex> guard(lock);
    const auto found = loaded.find(library.soname);
    if (found != loaded.end()) return found->second;
    // Local: only the lookups of the forwarders may bind to its names.
    void* handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        std::fprintf(stderr, "lindqua: %s: %s\n", library.without, error ? error : library.soname);
    }
    loaded.emplace(library.soname, handle);
    return handle;
}

void* LazySymbol(const LazyLibraryName& library, const char* name) {
    void* handle = LazyLibrary(library);
    if (!handle) return nullptr;
    void* symbol = dlsym(handle, name);
    // A library of that name that lacks a function (another build, a stub)
    // is said once, like one that cannot be loaded at all.
    if (!symbol) {
        static std::mutex lock;
        static std::set<std::string> told;
        std::lock_guard<std::mutex> guard(lock);
        if (told.insert(library.soname).second)
            std::fprintf(stderr, "lindqua: %s: %s has no %s\n", library.without, library.soname,
                         name);
    }
    return symbol;
}
