// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Settings: built-in defaults, each overridden by its environment variable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "settings.h"

namespace {

const char* const kVariables[] = {"LINDQUA_STROKE_HOST",
                                  "LINDQUA_DICT_HOST",
                                  "LINDQUA_SPEAK_HOST",
                                  "LINDQUA_TTS_HOST",
                                  "LINDQUA_TRANSLATOR_APPID",
                                  "LINDQUA_CA_BUNDLE",
                                  "XDG_DATA_HOME",
                                  "HOME",
                                  "XDG_STATE_HOME",
                                  "XDG_RUNTIME_DIR",
                                  "TMPDIR"};

// Sets the environment for one test and puts the old one back afterwards.
class Environment {
public:
    Environment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(Settings, DefaultsPointAtTheOfflineProvider) {
    Environment environment;
    QTemporaryDir home;
    environment.Set("HOME", home.path().toStdString());
    const Settings settings = ReadSettings();
    EXPECT_EQ(settings.strokeHost, "127.0.0.1:8936");
    EXPECT_EQ(settings.dictHost, "127.0.0.1:8937");
    EXPECT_EQ(settings.speakHost, "127.0.0.1:8936");
    EXPECT_EQ(settings.ttsHost, "127.0.0.1:8936");
    EXPECT_EQ(settings.translatorAppId, "7A1F3C9B0E2D4F6A8C1B3D5E7F9A0C2E4B6D8F1A");
    EXPECT_EQ(settings.caBundle, home.path().toStdString() + "/.local/state/lindqua/cert.pem")
        << "the offline provider's certificate, to be";
}

struct OverrideCase {
    const char* variable;
    Text Settings::*member;
};

const OverrideCase kOverrides[] = {
    {"LINDQUA_STROKE_HOST", &Settings::strokeHost},
    {"LINDQUA_DICT_HOST", &Settings::dictHost},
    {"LINDQUA_SPEAK_HOST", &Settings::speakHost},
    {"LINDQUA_TTS_HOST", &Settings::ttsHost},
    {"LINDQUA_TRANSLATOR_APPID", &Settings::translatorAppId},
    {"LINDQUA_CA_BUNDLE", &Settings::caBundle},
};

TEST(Settings, EachVariableOverridesOnlyItsOwnSetting) {
    for (const OverrideCase& row : kOverrides) {
        SCOPED_TRACE(row.variable);
        Environment environment;
        const Settings defaults = ReadSettings();
        environment.Set(row.variable, "example.org:8443");
        const Settings settings = ReadSettings();
        EXPECT_EQ(settings.*row.member, "example.org:8443");
        for (const OverrideCase& other : kOverrides) {
            if (other.member != row.member) {
                EXPECT_EQ(settings.*other.member, defaults.*other.member) << other.variable;
            }
        }
        // An empty variable leaves the default.
        environment.Set(row.variable, "");
        EXPECT_EQ(ReadSettings().*row.member, defaults.*row.member);
    }
}

// The provider makes its certificate at its first start, after the program
// has read its settings: the default names it before it exists.
TEST(Settings, CaBundleDefaultsToTheProvidersCertificateInTheStateFolder) {
    Environment environment;
    EXPECT_EQ(ReadSettings().caBundle, "") << "neither HOME nor XDG_STATE_HOME";
    environment.Set("HOME", "/home/learner");
    EXPECT_EQ(ReadSettings().caBundle, "/home/learner/.local/state/lindqua/cert.pem");
    environment.Set("XDG_STATE_HOME", "/state");
    EXPECT_EQ(ReadSettings().caBundle, "/state/lindqua/cert.pem");
    environment.Set("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(ReadSettings().caBundle, "/home/learner/.local/state/lindqua/cert.pem")
        << "a relative XDG_STATE_HOME is ignored, as the base directory rules say";
    environment.Set("LINDQUA_CA_BUNDLE", "/elsewhere/ca.pem");
    EXPECT_EQ(ReadSettings().caBundle, "/elsewhere/ca.pem");
}

// File paths are bytes: a folder name the code page cannot hold (Hangul, an
// emoji, a byte that is no UTF-8) stays exactly as the environment gives it.
TEST(Settings, CaBundlePathKeepsTheEnvironmentsBytes) {
    for (const char* name : {"\xED\x95\x9C", "\xF0\x9F\x98\x80", "\xFF", "\xE4\xB8\xAD"}) {
        SCOPED_TRACE(name);
        Environment environment;
        const std::string folder = std::string("/home/") + name;
        environment.Set("HOME", folder.c_str());
        EXPECT_EQ(ReadSettings().caBundle, folder + "/.local/state/lindqua/cert.pem");
        environment.Set("XDG_STATE_HOME", (folder + "/state").c_str());
        EXPECT_EQ(ReadSettings().caBundle, folder + "/state/lindqua/cert.pem");
        environment.Set("LINDQUA_CA_BUNDLE", (folder + "/ca.pem").c_str());
        EXPECT_EQ(ReadSettings().caBundle, folder + "/ca.pem");
    }
}

TEST(Settings, DefaultHostsGoThroughTheProvidersSocketsUnlessAVariableNamesThem) {
    struct Case {
        const char* reason;
        std::map<std::string, std::string> variables;
        std::string http, https;
    };
    const std::string uid = std::to_string(geteuid());
    const Case cases[] = {
        {"all defaults",
         {{"XDG_RUNTIME_DIR", "/run/user/7"}},
         "/run/user/7/lindqua/http.sock",
         "/run/user/7/lindqua/https.sock"},
        {"no runtime folder",
         {{"TMPDIR", "/scratch"}},
         "/scratch/lindqua-runtime-" + uid + "/http.sock",
         "/scratch/lindqua-runtime-" + uid + "/https.sock"},
        {"no runtime folder, no TMPDIR",
         {},
         "/tmp/lindqua-runtime-" + uid + "/http.sock",
         "/tmp/lindqua-runtime-" + uid + "/https.sock"},
        {"the dictionary set",
         {{"XDG_RUNTIME_DIR", "/r"}, {"LINDQUA_DICT_HOST", "127.0.0.1:8937"}},
         "/r/lindqua/http.sock",
         ""},
        {"one of the three HTTP hosts set, even to the default's own value",
         {{"XDG_RUNTIME_DIR", "/r"}, {"LINDQUA_TTS_HOST", "127.0.0.1:8936"}},
         "",
         "/r/lindqua/https.sock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Environment environment;
        for (const auto& [name, value] : c.variables) environment.Set(name.c_str(), value);
        const Settings settings = ReadSettings();
        EXPECT_EQ(settings.providerHttpSocket, c.http);
        EXPECT_EQ(settings.providerHttpsSocket, c.https);
    }
}

TEST(Settings, InstalledSettingsAreTheOnesInForce) {
    const Settings before = CurrentSettings();
    Settings changed = before;
    changed.strokeHost = "127.0.0.1:1";
    InstallSettings(changed);
    EXPECT_EQ(CurrentSettings().strokeHost, "127.0.0.1:1");
    InstallSettings(before);
    EXPECT_EQ(CurrentSettings().strokeHost, before.strokeHost);
}

}  // namespace
