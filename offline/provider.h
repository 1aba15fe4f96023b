// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The provider's answers to the program's requests, independent of the server.
#pragma once

#include "offline/dictionary.h"
#include "offline/reply_cache.h"
#include "offline/route.h"
#include "offline/stroke_data.h"

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>

// Bytes of rendered answers kept in memory.
constexpr size_t kCacheBytes = 96u << 20;

struct Provider {
    StrokeIndex strokes;
    Dictionary dictionary;
    // Set while the dictionary is being loaded in the background: the
    // requests that need it wait for it.
    std::shared_future<void> dictionaryLoaded;
    ReplyCache cache{kCacheBytes};
};

struct Reply {
    int status = 404;
    std::string contentType;
    std::shared_ptr<const std::string> body;  // nullptr for 404
};

// Loads the data folder's stroke files and CC-CEDICT, ranked with the
// frequency list (none when `frequencies` is empty or missing). Missing data
// leaves that part empty, so its requests get 404. With `inBackground` the
// dictionary, which takes a second, is loaded on a thread of its own.
void LoadProviderData(Provider& provider, const std::filesystem::path& dataFolder,
                      const std::filesystem::path& frequencies, bool inBackground = false);

// Returns the answer to a raw request target: the picture, page or clip it
// asks for (rendered once, then from the cache), or 404 without a body for
// anything not served or without data.
Reply AnswerRequest(Provider& provider, std::string_view target, Scheme scheme);
