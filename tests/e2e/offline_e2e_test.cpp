// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program started directly, as from a menu, with no provider
// running and the default hosts: it starts the real provider from the build
// tree on the user's private sockets, and "中" then "查" shows both pictures
// and the words, "朗读" speaks. A second instance shares that provider; two
// users' folders get a provider each.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio_helpers.h"
#include "support/files.h"
#include "xvfb_session.h"

namespace {

using Clock = std::chrono::steady_clock;

const QRect kAnimation(0, 0, 220, 220), kEdit(224, 0, 60, 60), kLookup(288, 0, 60, 60),
    kReadAloud(352, 0, 88, 60), kDiagram(224, 64, 352, 160), kLabel(0, 224, 576, 56);

constexpr int kSilence = 300;

// The provider draws strokes written in ink and strokes to come in grey;
// either is far darker than the grid's light dashes.
bool IsStroke(QRgb p) {
    return qGray(p) < 215;
}
// Text in the label, whatever its grey.
bool IsText(QRgb p) {
    return qGray(p) < 128;
}
bool IsDark(QRgb p) {
    return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
}

// The running lindqua-offline processes of the build tree whose runtime folder is `runtimeDir`.
std::vector<pid_t> ProvidersOf(const std::filesystem::path& runtimeDir) {
    std::vector<pid_t> found;
    const std::filesystem::path provider =
        std::filesystem::weakly_canonical(LINDQUA_OFFLINE_EXECUTABLE);
    const std::string wanted = "XDG_RUNTIME_DIR=" + runtimeDir.string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) != provider) continue;
        const std::string environment = ReadFile(entry.path() / "environ");
        size_t start = 0;
        while (start < environment.size()) {
            const size_t end = environment.find('\0', start);
            if (environment.compare(start, end - start, wanted) == 0) {
                found.push_back(std::stoi(name));
                break;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return found;
}

// One user's private folders: runtime (0700), state, temporary files, audio.
struct UserFolders {
    UserFolders() {
        char pattern[] = "/tmp/lindqua-offline-e2e-XXXXXX";
        if (mkdtemp(pattern)) root = pattern;
        for (const char* sub : {"run", "state", "tmp"}) mkdir((root / sub).c_str(), 0700);
    }
    ~UserFolders() {
        // The provider outlives the program by design; the test ends it.
        EndProcessesOfRuntimeDir((root / "run").string());
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::map<std::string, std::string> Environment() const {
        // The hosts at their defaults, whatever the test's own environment says.
        return {{"XDG_RUNTIME_DIR", (root / "run").string()},
                {"XDG_STATE_HOME", (root / "state").string()},
                {"TMPDIR", (root / "tmp").string()},
                {"XDG_CACHE_HOME", (root / "cache").string()},
                {"SDL_AUDIODRIVER", "disk"},
                {"SDL_DISKAUDIOFILE", Audio()},
                {"LANG", "zh_CN.UTF-8"},
                {"LINDQUA_STROKE_HOST", ""},
                {"LINDQUA_DICT_HOST", ""},
                {"LINDQUA_SPEAK_HOST", ""},
                {"LINDQUA_TTS_HOST", ""},
                {"LINDQUA_CA_BUNDLE", ""}};
    }
    std::string Audio() const { return (root / "audio.raw").string(); }
    std::filesystem::path root;
};

// One program on an X server of its own, for one user.
struct Window {
    explicit Window(const UserFolders& user) {
        if (!session.ok()) return;
        if (!session.Launch(LINDQUA_PROGRAM, user.Environment())) return;
        id = session.FindWindow("Lindqua");
        if (!id.empty()) client = session.WindowGeometry(id);
    }
    QRect OnScreen(const QRect& control) const { return control.translated(client.topLeft()); }
    bool Click(const QRect& control) {
        return session.ClickAt(id, control.center().x(), control.center().y());
    }
    bool TypeCharacter(const std::string& text) {
        if (!Click(kEdit)) return false;
        session.Key("ctrl+a");
        session.Key("BackSpace");
        return session.Type(text);
    }
    // Which of the animation, the diagram and the words are on the screen now.
    std::array<bool, 3> Shown() {
        const QImage screen = session.Screenshot();
        return {CountPixels(screen, OnScreen(kAnimation), IsStroke) > 2000,
                CountPixels(screen, OnScreen(kDiagram), IsDark) > 200,
                CountPixels(screen, OnScreen(kLabel), IsText) > 300};
    }
    XvfbSession session;
    std::string id;
    QRect client;
};

class OfflineEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(LINDQUA_OFFLINE_EXECUTABLE));
        ASSERT_TRUE(ProvidersOf(first.root / "run").empty());
    }
    // Looks 中 up in `window` and waits for all three; the milliseconds from
    // the click to the first screenshot that shows them all, -1 when they
    // never came. Prints when each first showed, as screenshots can tell.
    long LookUpZhong(Window& window, const char* shot) {
        EXPECT_TRUE(window.TypeCharacter("中"));
        if (!window.Click(kLookup)) return -1;
        const auto clicked = Clock::now();
        auto since = [&clicked] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clicked)
                .count();
        };
        std::array<long, 3> first = {-1, -1, -1};
        long shots = 0;
        while (std::count(first.begin(), first.end(), -1) > 0 &&
               Clock::now() - clicked < XvfbSession::kPatience) {
            const std::array<bool, 3> shown = window.Shown();
            const long at = since();
            ++shots;
            for (size_t i = 0; i < 3; ++i)
                if (shown[i] && first[i] < 0) first[i] = at;
        }
        const long all = std::count(first.begin(), first.end(), -1) ? -1 : since();
        std::cout << shot << ": animation " << first[0] << " ms, diagram " << first[1]
                  << " ms, words " << first[2] << " ms after the click (screenshots every "
                  << (shots ? all / shots : 0) << " ms)\n";
        window.session.SaveScreenshot(std::string(LINDQUA_E2E_OUTPUT "/") + shot);
        return all < 0 ? -1 : *std::max_element(first.begin(), first.end());
    }
    UserFolders first;
};

TEST_F(OfflineEndToEnd, ProgramStartsTheProviderAndTheFirstLookUpShowsEverything) {
    Window window(first);
    ASSERT_FALSE(window.id.empty()) << "the window did not appear";
    const long ms = LookUpZhong(window, "offline-lookup.png");
    EXPECT_GE(ms, 0) << "see " LINDQUA_E2E_OUTPUT "/offline-lookup.png";
    // Measured, not asserted: the figure the start-up goal speaks of.
    std::cout << "first look-up, no provider running at start: all three shown " << ms
              << " ms after the click\n";
    RecordProperty("first_lookup_ms", static_cast<int>(ms));

    const std::vector<pid_t> providers = ProvidersOf(first.root / "run");
    ASSERT_EQ(providers.size(), 1u) << "one provider, started by the program";
    // Detached from the window: a session of its own, not the program's child group.
    EXPECT_EQ(getsid(providers[0]), providers[0]);
    EXPECT_NE(getpgid(providers[0]), getpgid(window.session.ProgramPid()));

    ASSERT_TRUE(window.Click(kReadAloud));
    EXPECT_TRUE(WaitForSound(0, kSilence, first.Audio())) << "朗读 played nothing";
    EXPECT_TRUE(window.session.ProgramRunning());
}

// 學 (8C 57, a second byte below 0x80) passes the input check and is looked
// up; 刏, which neither the stroke data nor the Kai font has, is drawn from
// the second font as a finished character, its caption beside it.
TEST_F(OfflineEndToEnd, TraditionalCharacterAndOneOnlyTheSecondFontHasAreLookedUp) {
    {
        Window window(first);
        ASSERT_FALSE(window.id.empty()) << "the window did not appear";
        ASSERT_TRUE(window.TypeCharacter("學"));
        ASSERT_TRUE(window.Click(kLookup));
        QImage screen;
        const bool shown = WaitFor([&] {
            screen = window.session.Screenshot();
            return CountPixels(screen, window.OnScreen(kAnimation), IsStroke) > 2000 &&
                   CountPixels(screen, window.OnScreen(kDiagram), IsDark) > 200;
        });
        window.session.SaveScreenshot(LINDQUA_E2E_OUTPUT "/offline-traditional.png");
        EXPECT_TRUE(shown) << "see " LINDQUA_E2E_OUTPUT "/offline-traditional.png";
        // A refused input shows its box at once and keeps it until closed.
        EXPECT_TRUE(window.session.FindWindow("系统提示", std::chrono::milliseconds(300)).empty())
            << "the input check refused 學";
        std::cout << "學: " << CountPixels(screen, window.OnScreen(kAnimation), IsStroke)
                  << " stroke pixels in the animation, "
                  << CountPixels(screen, window.OnScreen(kDiagram), IsDark)
                  << " dark pixels in the diagram\n";
    }
    Window window(first);
    ASSERT_FALSE(window.id.empty()) << "the window did not appear";
    ASSERT_TRUE(window.TypeCharacter("刏"));
    ASSERT_TRUE(window.Click(kLookup));
    // The diagram's one cell is its middle 160 columns; the caption is right of it.
    const QRect diagram = window.OnScreen(kDiagram);
    const QRect cell(diagram.left() + 96, diagram.top(), 160, 160);
    const QRect beside(cell.right() + 2, diagram.top(), diagram.right() - cell.right() - 1, 160);
    auto isRed = [](QRgb p) { return qRed(p) > 160 && qGreen(p) < 90 && qBlue(p) < 90; };
    QImage screen;
    const bool drawn = WaitFor([&] {
        screen = window.session.Screenshot();
        return CountPixels(screen, window.OnScreen(kAnimation), IsDark) > 2000 &&
               CountPixels(screen, cell, IsDark) > 1000 && CountPixels(screen, beside, isRed) > 100;
    });
    window.session.SaveScreenshot(LINDQUA_E2E_OUTPUT "/offline-second-font.png");
    EXPECT_TRUE(drawn) << "see " LINDQUA_E2E_OUTPUT "/offline-second-font.png";
    EXPECT_EQ(CountPixels(screen, cell, isRed), 0) << "the caption covers the character";
    // The glyph's solid pixels, the commonest colour but the white ground, are black.
    std::map<QRgb, int> colours;
    CountPixels(screen, window.OnScreen(kAnimation), [&](QRgb p) {
        if (p != qRgb(255, 255, 255)) ++colours[p];
        return false;
    });
    const auto solid = std::max_element(colours.begin(), colours.end(),
                                        [](auto& a, auto& b) { return a.second < b.second; });
    ASSERT_NE(solid, colours.end());
    EXPECT_EQ(solid->first, qRgb(0, 0, 0));
    std::cout << "刏: " << CountPixels(screen, window.OnScreen(kAnimation), IsDark)
              << " dark pixels in the animation, solid colour " << qRed(solid->first) << ","
              << qGreen(solid->first) << "," << qBlue(solid->first) << " (" << solid->second
              << " pixels); " << CountPixels(screen, cell, IsDark)
              << " dark in the diagram's cell, " << CountPixels(screen, beside, isRed)
              << " red beside it, " << CountPixels(screen, cell, isRed) << " red in it\n";
}

TEST_F(OfflineEndToEnd, SecondInstanceUsesTheSameProvider) {
    Window one(first);
    ASSERT_FALSE(one.id.empty());
    EXPECT_GE(LookUpZhong(one, "offline-first-instance.png"), 0);
    const std::vector<pid_t> before = ProvidersOf(first.root / "run");
    ASSERT_EQ(before.size(), 1u);

    Window two(first);
    ASSERT_FALSE(two.id.empty());
    EXPECT_GE(LookUpZhong(two, "offline-second-instance.png"), 0)
        << "see " LINDQUA_E2E_OUTPUT "/offline-second-instance.png";
    EXPECT_EQ(ProvidersOf(first.root / "run"), before) << "the second program started none";
    // And the provider outlives a program that ends.
    one.session.StopProgram();
    EXPECT_EQ(ProvidersOf(first.root / "run"), before);
    EXPECT_GE(LookUpZhong(two, "offline-after-first-ended.png"), 0);
}

TEST_F(OfflineEndToEnd, ProviderThatEndedIsStartedAgainByTheNextLookUp) {
    Window window(first);
    ASSERT_FALSE(window.id.empty());
    ASSERT_TRUE(WaitFor([&] { return ProvidersOf(first.root / "run").size() == 1; }));
    // As when it ended after ten idle minutes with the window still open.
    const pid_t ended = ProvidersOf(first.root / "run")[0];
    kill(ended, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return ProvidersOf(first.root / "run").empty(); }));
    EXPECT_GE(LookUpZhong(window, "offline-restarted.png"), 0)
        << "see " LINDQUA_E2E_OUTPUT "/offline-restarted.png";
    const std::vector<pid_t> now = ProvidersOf(first.root / "run");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], ended);
}

TEST_F(OfflineEndToEnd, TwoUsersGetTwoProvidersThatNeverAnswerEachOther) {
    UserFolders second;
    Window one(first);
    Window two(second);
    ASSERT_FALSE(one.id.empty());
    ASSERT_FALSE(two.id.empty());
    // Each program trusts its own user's certificate only: words from the
    // other user's provider would fail the TLS check and never show.
    EXPECT_GE(LookUpZhong(one, "offline-user-one.png"), 0);
    EXPECT_GE(LookUpZhong(two, "offline-user-two.png"), 0);
    const std::vector<pid_t> ones = ProvidersOf(first.root / "run");
    const std::vector<pid_t> twos = ProvidersOf(second.root / "run");
    ASSERT_EQ(ones.size(), 1u);
    ASSERT_EQ(twos.size(), 1u);
    EXPECT_NE(ones[0], twos[0]);
    EXPECT_NE(ReadFile(first.root / "state" / "lindqua" / "cert.pem"),
              ReadFile(second.root / "state" / "lindqua" / "cert.pem"))
        << "each user has a certificate of their own";
    for (const auto& user : {&first, &second}) {
        struct stat st {};
        ASSERT_EQ(lstat((user->root / "run" / "lindqua" / "http.sock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
    }
}

}  // namespace
