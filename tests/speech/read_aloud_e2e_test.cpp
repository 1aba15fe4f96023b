// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program under Xvfb: a user types "中", presses "朗读" and hears it;
// the clip is fetched once and kept; bad input brings the message box and no sound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "audio_helpers.h"
#include "support/test_server.h"
#include "xvfb_session.h"

namespace {

constexpr int kSilence = 300;
const std::string kAppId = "7A1F3C9B0E2D4F6A8C1B3D5E7F9A0C2E4B6D8F1A";
const std::string kSpeakZhong = "/V2/Http.svc/Speak?language=zh-CN&appid=" + kAppId +
                                "&text=%E4%B8%AD&format=audio/mp3&options=MaxQuality";
const QRect kEdit(224, 0, 60, 60), kReadAloud(352, 0, 88, 60);

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ReadAloudEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok()) << "Xvfb did not start";
        work = MakeTempFolder();
        const std::string mp3 = MakeSpokenMp3(work, "zh", "中");
        ASSERT_FALSE(mp3.empty());
        const std::string clip = ReadFile(mp3);
        speak.Handle([clip](const RecordedRequest&) {
            ScriptedResponse response;
            response.headers = {{"Content-Type", "audio/mpeg"}};
            response.body = clip;
            return response;
        });
        tmp = work + "/tmp";
        std::filesystem::create_directory(tmp);
        audio = work + "/audio.raw";
        ASSERT_TRUE(session.Launch(LINDQUA_PROGRAM, {{"LINDQUA_SPEAK_HOST", speak.HostPort()},
                                                     {"LINDQUA_TTS_HOST", speak.HostPort()},
                                                     {"LINDQUA_TRANSLATOR_APPID", kAppId},
                                                     {"TMPDIR", tmp},
                                                     {"SDL_AUDIODRIVER", "disk"},
                                                     {"SDL_DISKAUDIOFILE", audio},
                                                     {"LANG", "zh_CN.UTF-8"}}));
        window = session.FindWindow("Lindqua");
        ASSERT_FALSE(window.empty()) << "the window did not appear";
    }

    void TypeIntoEditBox(const std::string& text) {
        ASSERT_TRUE(session.ClickAt(window, kEdit.center().x(), kEdit.center().y()));
        session.Key("ctrl+a");
        session.Key("BackSpace");
        ASSERT_TRUE(session.Type(text)) << "no key left for " << text;
    }
    void ClickReadAloud() {
        ASSERT_TRUE(session.ClickAt(window, kReadAloud.center().x(), kReadAloud.center().y()));
    }

    // Whether the program's audio from offset on comes to carry sound.
    bool HeardSince(size_t offset) { return WaitForSound(offset, kSilence, audio); }

    XvfbSession session;
    TestServer speak{TestServer::Mode::Http};
    std::string work, tmp, audio, window;
};

TEST_F(ReadAloudEndToEnd, SpeaksTheCharacterAndKeepsTheClip) {
    ASSERT_NO_FATAL_FAILURE(TypeIntoEditBox("中"));
    ASSERT_NO_FATAL_FAILURE(ClickReadAloud());
    ASSERT_TRUE(WaitFor([&] { return speak.Requests().size() == 1; }))
        << "no request to the Speak service";
    EXPECT_EQ(speak.Requests()[0].target, kSpeakZhong);
    const std::string cached =
        tmp + "/lindqua-" + std::to_string(geteuid()) + "/5301da37e5ffca1823a5cef67488d4bf.mp3";
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(cached); })) << cached;
    EXPECT_TRUE(HeardSince(0)) << "the disk audio is silent";

    // The first clip has ended before the second click, so what is heard then
    // is the second playing.
    ASSERT_TRUE(WaitForQuiet(kAudioBytesPerSecond / 2, kSilence, audio));
    const size_t before = AudioBytesWritten(audio);
    ASSERT_NO_FATAL_FAILURE(ClickReadAloud());
    EXPECT_TRUE(HeardSince(before)) << "the second click is silent";
    EXPECT_EQ(speak.Requests().size(), 1u) << "the cached clip must be played without a request";
    session.SaveScreenshot(LINDQUA_E2E_OUTPUT "/read-aloud.png");
    // What the program played, for a person to listen to.
    RunProgram({"sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "2", audio,
                LINDQUA_E2E_OUTPUT "/read-aloud.wav"});
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(ReadAloudEndToEnd, TwoCharactersBringTheMessageAndNoSound) {
    ASSERT_NO_FATAL_FAILURE(TypeIntoEditBox("中国"));
    ASSERT_NO_FATAL_FAILURE(ClickReadAloud());
    const std::string box = session.FindWindow("系统提示");
    ASSERT_FALSE(box.empty()) << "no message box";
    // A key pressed before the box holds the focus goes to the window it blocks.
    ASSERT_TRUE(session.WaitForFocus(box)) << "the message box never took the keyboard";
    session.SaveScreenshot(LINDQUA_E2E_OUTPUT "/read-aloud-message.png");
    session.Key("Return");
    EXPECT_TRUE(WaitFor(
        [&] { return session.FindWindow("系统提示", std::chrono::milliseconds(200)).empty(); }));
    EXPECT_TRUE(speak.Requests().empty());
    EXPECT_EQ(AudioPeakSince(0, audio), 0) << "nothing may have been played";
    EXPECT_TRUE(session.ProgramRunning());
}

}  // namespace
