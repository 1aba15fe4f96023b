// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/answers/reply_cache.h"

std::shared_ptr<const std::string> ReplyCache::Find(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = items_.find(key);
    if (it == items_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
}

void ReplyCache::Store(const std::string& key, std::shared_ptr<const std::string> body) {
    if (!body || body->size() > maxBytes_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = items_.find(key); it != items_.end()) {
        bytes_ -= it->second->second->size();
        order_.erase(it->second);
        items_.erase(it);
    }
    bytes_ += body->size();
    order_.emplace_front(key, std::move(body));
    items_[key] = order_.begin();
    while (bytes_ > maxBytes_ && !order_.empty()) {
        bytes_ -= order_.back().second->size();
        items_.erase(order_.back().first);
        order_.pop_back();
    }
}

size_t ReplyCache::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}
