// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A memory cache of rendered answers, bounded in bytes.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class ReplyCache {
public:
    explicit ReplyCache(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Returns the body stored under `key`, or nullptr.
    std::shared_ptr<const std::string> Find(const std::string& key);

    // Stores `body` under `key`, dropping the least recently used bodies while
    // the total is over the bound. A body larger than the bound is not kept.
    void Store(const std::string& key, std::shared_ptr<const std::string> body);

    // Bytes of all bodies held.
    size_t Size();

private:
    using Item = std::pair<std::string, std::shared_ptr<const std::string>>;
    std::mutex mutex_;
    size_t maxBytes_;
    size_t bytes_ = 0;
    std::list<Item> order_;  // most recent first
    std::unordered_map<std::string, std::list<Item>::iterator> items_;
};
