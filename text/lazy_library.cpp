// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

void* LazyLibrary(const char* soname) {
    static std::mutex lock;
    static std::map<std::string, void*> loaded;  // null: tried and missing
    std::lock_guard<std::mutex> guard(lock);
    const auto found = loaded.find(soname);
    if (found != loaded.end()) return found->second;
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        std::fprintf(stderr, "lindqua: cannot load %s: %s\n", soname, error ? error : "not found");
    }
    loaded.emplace(soname, handle);
    return handle;
}

void* LazySymbol(const char* soname, const char* name) {
    void* handle = LazyLibrary(soname);
    return handle ? dlsym(handle, name) : nullptr;
}
