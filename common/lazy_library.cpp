// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/lazy_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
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
        // The program's own name: both programs load libraries this way.
        std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, library.without,
                     error ? error : library.soname);
    }
    loaded.emplace(library.soname, handle);
    return handle;
}

void* LazySymbol(const LazyLibraryName& library, const char* name) {
    void* handle = LazyLibrary(library);
    return handle ? dlsym(handle, name) : nullptr;
}
