// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "http/web_request.h"
#include "speech/speak_text.h"
#include "text/code_page.h"

namespace {

// The offline provider's own address; the README gives the online hosts.
constexpr const char* kDefaultStrokeHost = "127.0.0.1:8936";
constexpr const char* kDefaultDictHost = "127.0.0.1:8937";
constexpr const char* kDefaultSpeakHost = "127.0.0.1:8936";
constexpr const char* kDefaultTtsHost = "127.0.0.1:8936";
// Built-in application id of the Speak service; kept only as this default.
constexpr const char* kDefaultTranslatorAppId = "7A1F3C9B0E2D4F6A8C1B3D5E7F9A0C2E4B6D8F1A";

// The environment holds UTF-8; Text is GBK.
Text FromEnvironment(const std::string& value) {
    // ASCII reads the same in both; hosts and most paths need no converter.
    if (std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; }))
        return value;
    const Bytes utf8(value.begin(), value.end());
    return WideToAnsi(MultiByteToWide(utf8, 65001));
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

Text Setting(const char* name, const char* fallback) {
    const std::string value = EnvironmentValue(name);
    return value.empty() ? Text(fallback) : FromEnvironment(value);
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Text DefaultCaBundle() {
    std::string dataHome = EnvironmentValue("XDG_DATA_HOME");
    if (dataHome.empty()) {
        const std::string home = EnvironmentValue("HOME");
        if (home.empty()) return {};
        dataHome = home + "/.local/share";
    }
    const std::string path = dataHome + "/lindqua/offline/cert.pem";
    return IsRegularFile(path) ? FromEnvironment(path) : Text();
}

Settings& InForce() {
    static Settings settings{kDefaultStrokeHost, kDefaultDictHost,        kDefaultSpeakHost,
                             kDefaultTtsHost,    kDefaultTranslatorAppId, ""};
    return settings;
}

}  // namespace

Settings ReadSettings() {
    Settings settings;
    settings.strokeHost = Setting("LINDQUA_STROKE_HOST", kDefaultStrokeHost);
    settings.dictHost = Setting("LINDQUA_DICT_HOST", kDefaultDictHost);
    settings.speakHost = Setting("LINDQUA_SPEAK_HOST", kDefaultSpeakHost);
    settings.ttsHost = Setting("LINDQUA_TTS_HOST", kDefaultTtsHost);
    settings.translatorAppId = Setting("LINDQUA_TRANSLATOR_APPID", kDefaultTranslatorAppId);
    const std::string bundle = EnvironmentValue("LINDQUA_CA_BUNDLE");
    settings.caBundle = bundle.empty() ? DefaultCaBundle() : FromEnvironment(bundle);
    return settings;
}

const Settings& CurrentSettings() {
    return InForce();
}

void InstallSettings(const Settings& settings) {
    InForce() = settings;
    SetTrustedCaBundle(settings.caBundle);
    SetSpeechServices({settings.speakHost, settings.ttsHost, settings.translatorAppId});
}
