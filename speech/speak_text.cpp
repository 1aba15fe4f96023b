// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speech/speak_text.h"

#include <mutex>

#include "http/web_request.h"
#include "speech/clip_audio.h"
#include "speech/folders.h"
#include "speech/media.h"
#include "speech/mp3_player.h"
#include "speech/system_path.h"
#include "speech/write_file.h"
#include "text/digest.h"
#include "text/primitives.h"
#include "text/url_encode.h"

namespace {

// "音频数据.mp3" in GBK: the name of the saved copy of the Bytes source.
const Text kAudioDataName = "\xD2\xF4\xC6\xB5\xCA\xFD\xBE\xDD.mp3";

std::mutex servicesMutex;
SpeechServices& Services() {
    static SpeechServices services;
    return services;
}

SpeechServices CurrentServices() {
    std::lock_guard lock(servicesMutex);
    return Services();
}

Text ServiceUrl(const Text& text, bool useBaidu) {
    const SpeechServices services = CurrentServices();
    const Text encoded = UrlEncode(text, false, true);
    if (useBaidu)
        return "http://" + services.ttsHost + "/text2audio?lan=zh&ie=UTF-8&text=" + encoded;
    return "http://" + services.speakHost +
           "/V2/Http.svc/Speak?language=zh-CN&appid=" + services.translatorAppId +
           "&text=" + encoded + "&format=audio/mp3&options=MaxQuality";
}

// The copy's name is made from the text: one that holds a separator (or a
// zero byte, which would cut the name short) could reach outside saveDir.
bool UsableInFileName(const Text& text) {
    return text.find('\0') == Text::npos && ToSystemPath(text).find('/') == std::string::npos;
}

}  // namespace

void SetSpeechServices(const SpeechServices& services) {
    std::lock_guard lock(servicesMutex);
    Services() = services;
}

void SpeakText(const Text& text, const SpeakTextOptions& options) {
    std::optional<Text> saveDir = options.saveDir;
    if (saveDir && DirectoryExists(*saveDir) && saveDir->back() != '/') *saveDir += "/";

    Text clip;
    if (!TextTrim(text).empty()) {
        clip = TempFolderPath() + Md5Hex(TextToBytes(text)) + ".mp3";
        Bytes fetched;
        if (!FileExists(clip)) {
            Text headers;
            WebRequestOptions request;
            request.responseHeaders = &headers;
            fetched = WebRequest(ServiceUrl(text, options.useBaidu), request);
            // An error page, an empty answer or a clip cut short must not become
            // the cached clip, or the text could never be fetched again.
            if (IsWholeClip(fetched, headers))
                WriteFileAtomic(clip, fetched);
            else
                fetched.clear();
        }
        if (saveDir && UsableInFileName(text)) {
            const Text copy = *saveDir + text + ".mp3";
            if (BytesLength(fetched) > 0)
                WriteFileAtomic(copy, fetched);
            else
                CopyFileTo(clip, copy, false);
        }
    } else if (options.audio) {
        clip = TempFolderPath() + Md5Hex(*options.audio) + ".mp3";
        if (!FileExists(clip)) WriteFileAtomic(clip, *options.audio);
        if (saveDir) WriteFileAtomic(*saveDir + kAudioDataName, *options.audio);
    } else if (FileExists(options.audioFile)) {
        clip = options.audioFile;
    }

    if (clip.empty() || !FileExists(clip)) return;
    if (options.useMp3Player)
        PlayMp3File(clip, 1);
    else
        MciPlayFile(clip, RandomAlias(10));
}
