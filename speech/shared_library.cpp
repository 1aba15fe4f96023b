// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/shared_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> told{false};

void* Fail(void* handle, const std::string& why) {
    if (!told.exchange(true)) std::fprintf(stderr, "lindqua: no audio: %s\n", why.c_str());
    if (handle) dlclose(handle);
    return nullptr;
}

}  // namespace

void* LoadAudioLibrary(const char* setting, const char* fileName,
                       std::initializer_list<std::pair<const char*, void**>> symbols) {
    const char* chosen = std::getenv(setting);
    const std::string name = chosen && *chosen ? chosen : fileName;
    // Local: the program links none of these names itself, and nothing else
    // may bind to them by accident.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        return Fail(nullptr, error ? error : "cannot load " + name);
    }
    for (const auto& [symbol, slot] : symbols) {
        *slot = dlsym(handle, symbol);
        if (!*slot) return Fail(handle, name + " lacks " + symbol);
    }
    return handle;
}
