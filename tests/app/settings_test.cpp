// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Settings: built-in defaults, each overridden by its environment variable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "settings.h"

namespace {

const char* const kVariables[] = {
    "LINDQUA_STROKE_HOST",      "LINDQUA_DICT_HOST", "LINDQUA_SPEAK_HOST", "LINDQUA_TTS_HOST",
    "LINDQUA_TRANSLATOR_APPID", "LINDQUA_CA_BUNDLE", "XDG_DATA_HOME",      "HOME"};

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
    EXPECT_EQ(settings.caBundle, "") << "no offline certificate in this home";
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

void WriteCertificate(const QString& dataHome) {
    ASSERT_TRUE(QDir().mkpath(dataHome + "/lindqua/offline"));
    QFile file(dataHome + "/lindqua/offline/cert.pem");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
}

TEST(Settings, CaBundleDefaultsToTheOfflineCertificateWhenItExists) {
    Environment environment;
    QTemporaryDir home, dataHome;
    environment.Set("HOME", home.path().toStdString());

    environment.Set("XDG_DATA_HOME", dataHome.path().toStdString());
    EXPECT_EQ(ReadSettings().caBundle, "");
    WriteCertificate(dataHome.path());
    EXPECT_EQ(ReadSettings().caBundle, dataHome.path().toStdString() + "/lindqua/offline/cert.pem");

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ReadSettings().caBundle, "") << "the home's data folder has none yet";
    WriteCertificate(home.path() + "/.local/share");
    EXPECT_EQ(ReadSettings().caBundle,
              home.path().toStdString() + "/.local/share/lindqua/offline/cert.pem");

    environment.Set("LINDQUA_CA_BUNDLE", "/elsewhere/ca.pem");
    EXPECT_EQ(ReadSettings().caBundle, "/elsewhere/ca.pem");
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
