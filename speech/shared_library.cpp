// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/shared_library.h"

#include "common/lazy_library.h"

#include <cstdlib>
#include <string>

void* LoadAudioLibrary(const char* setting, const char* fileName,
                       std::initializer_list<std::pair<const char*, void**>> symbols) {
    const LazyLibraryName library{fileName, "no audio", setting};
    void* handle = LazyLibrary(library);
    if (!handle) return nullptr;
    for (const auto& [symbol, slot] : symbols) {
        *slot = LazySymbol(library, symbol);
        if (!*slot) {
            const char* chosen = std::getenv(setting);
            ReportWithout("no audio",
                          std::string(chosen && *chosen ? chosen : fileName) + " lacks " + symbol);
            return nullptr;
        }
    }
    return handle;
}
