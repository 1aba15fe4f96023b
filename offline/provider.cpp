// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "offline/provider.h"

#include "offline/animation.h"
#include "offline/diagram.h"
#include "offline/speech.h"
#include "offline/unicode.h"
#include "offline/word_page.h"

#include <malloc.h>

namespace {

std::shared_ptr<const std::string> AsBody(const Bytes& bytes) {
    if (bytes.empty()) return nullptr;
    return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

// The answer to `route`, from the cache (*cached true) or rendered now;
// nullptr when there is none. *key names it in the cache.
std::shared_ptr<const std::string> Render(Provider& provider, const Route& route, std::string* key,
                                          std::string* contentType, bool* cached) {
    auto hit = [&] {
        auto body = provider.cache.Find(*key);
        *cached = body != nullptr;
        return body;
    };
    switch (route.kind) {
        case RouteKind::Animation: {
            *contentType = "image/gif";
            *key = "gif " + EncodeUtf8(std::u32string(1, route.character));
            if (auto body = hit()) return body;
            const auto strokes = LoadStrokes(provider.strokes, route.character);
            return strokes ? AsBody(EncodeGif(RenderAnimation(*strokes))) : nullptr;
        }
        case RouteKind::Diagram: {
            *contentType = "image/png";
            *key = "png " + EncodeUtf8(std::u32string(1, route.character));
            if (auto body = hit()) return body;
            const auto strokes = LoadStrokes(provider.strokes, route.character);
            return strokes ? AsBody(EncodePng(RenderStepDiagram(*strokes))) : nullptr;
        }
        case RouteKind::Words: {
            *contentType = "text/html; charset=utf-8";
            const std::string character = EncodeUtf8(std::u32string(1, route.character));
            *key = "words " + character;
            if (auto body = hit()) return body;
            const auto it = provider.dictionary.wordsWith.find(route.character);
            if (it == provider.dictionary.wordsWith.end() || it->second.empty()) return nullptr;
            return std::make_shared<const std::string>(BuildWordPage(character, it->second));
        }
        case RouteKind::Speech: {
            *contentType = "audio/mpeg";
            const std::string pinyin = PinyinOf(provider.dictionary, route.text);
            if (pinyin.empty()) return nullptr;
            // Texts that read the same share one clip.
            *key = "speech " + pinyin;
            if (auto body = hit()) return body;
            return AsBody(SpeakPinyin(pinyin));
        }
        case RouteKind::NotServed:
            break;
    }
    return nullptr;
}

}  // namespace

void LoadProviderData(Provider& provider, const std::filesystem::path& dataFolder,
                      const std::filesystem::path& frequencies, bool inBackground) {
    provider.strokes = ScanStrokeFolder(dataFolder / "strokes");
    auto load = [&provider, cedict = dataFolder / "cedict" / "cedict_ts.u8", frequencies] {
        provider.dictionary = LoadDictionary(cedict, frequencies);
        // The build leaves much freed memory behind; give it back.
        malloc_trim(0);
    };
    if (inBackground)
        provider.dictionaryLoaded = std::async(std::launch::async, load).share();
    else
        load();
}

Reply AnswerRequest(Provider& provider, std::string_view target, Scheme scheme) {
    const Route route = RouteRequest(target, scheme);
    if ((route.kind == RouteKind::Words || route.kind == RouteKind::Speech) &&
        provider.dictionaryLoaded.valid())
        provider.dictionaryLoaded.wait();
    std::string key;
    std::string contentType;
    bool cached = false;
    auto body = Render(provider, route, &key, &contentType, &cached);
    Reply reply;
    if (!body) return reply;
    if (!cached) provider.cache.Store(key, body);
    reply.status = 200;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}
