// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "http/web_request.h"
#include "provider_start.h"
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

// The provider's certificate, whether or not it exists yet: the provider
// makes it at its first start, after the program has read its settings, and
// the bundle is read at each exchange (skipped while missing).
Text DefaultCaBundle() {
    std::string stateHome = EnvironmentValue("XDG_STATE_HOME");
    if (stateHome.empty() || stateHome[0] != '/') {
        const std::string home = EnvironmentValue("HOME");
        if (home.empty() || home[0] != '/') return {};
        stateHome = home + "/.local/state";
    }
    return stateHome + "/lindqua/cert.pem";
}

// Whether the host of the variable `name` is the built-in one.
bool IsDefaultHost(const char* name) {
    return EnvironmentValue(name).empty();
}

Settings& InForce() {
    static Settings settings{kDefaultStrokeHost,
                             kDefaultDictHost,
                             kDefaultSpeakHost,
                             kDefaultTtsHost,
                             kDefaultTranslatorAppId,
                             "",
                             "",
                             ""};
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
    settings.caBundle = bundle.empty() ? DefaultCaBundle() : bundle;
    // 127.0.0.1:8936 goes through the socket only when no variable named it:
    // a host that a variable sets goes over the network.
    const ProviderSockets sockets = DefaultProviderSockets();
    if (IsDefaultHost("LINDQUA_STROKE_HOST") && IsDefaultHost("LINDQUA_SPEAK_HOST") &&
        IsDefaultHost("LINDQUA_TTS_HOST"))
        settings.providerHttpSocket = sockets.http;
    if (IsDefaultHost("LINDQUA_DICT_HOST")) settings.providerHttpsSocket = sockets.https;
    return settings;
}

const Settings& CurrentSettings() {
    return InForce();
}

void InstallSettings(const Settings& settings) {
    InForce() = settings;
    SetTrustedCaBundleFile(settings.caBundle);
    // Sockets in a folder that someone else controls could be anybody's:
    // their hosts are blocked rather than reached.
    auto trusted = [](const std::string& socket) {
        const std::string folder = socket.substr(0, socket.rfind('/'));
        return ForeignFolderReason(folder).empty() ? socket : std::string();
    };
    std::vector<UnixSocketRoute> routes;
    if (!settings.providerHttpSocket.empty())
        routes.push_back({kDefaultStrokeHost, trusted(settings.providerHttpSocket)});
    if (!settings.providerHttpsSocket.empty())
        routes.push_back({kDefaultDictHost, trusted(settings.providerHttpsSocket)});
    // A provider that ended when idle is started again by the next request.
    // One that is stopped or hung is replaced before a request waits on it.
    SetUnixSocketRoutes(std::move(routes), EnsureProviderAnswers, EnsureProviderAnswers);
    SetSpeechServices({settings.speakHost, settings.ttsHost, settings.translatorAppId});
}

void StartProviderIfNeeded(const Settings& settings) {
    const std::string& socket = !settings.providerHttpSocket.empty() ? settings.providerHttpSocket
                                                                     : settings.providerHttpsSocket;
    if (!socket.empty()) StartProviderInBackground(socket);
}
