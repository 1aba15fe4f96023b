// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <thread>

#include "mainwindow.h"
#include "settings.h"
#include "text/primitives.h"

// fontconfig knows neither Windows face name.
static void RegisterFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("楷体"),
                               {QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
                                QStringLiteral("AR PL UKai TW")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Noto Sans CJK SC")});
}

static void LoadQtTranslations(QApplication& application) {
    auto translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

static QIcon ProgramIcon() {
    // The resources live in a static library, which the linker would drop
    // unless they are referenced.
    Q_INIT_RESOURCE(lindqua);
    // Pixmaps rather than file names: naming files makes Qt look for icon
    // engine plugins, a millisecond of start-up for nothing. The larger sizes
    // are for launchers, through the desktop entry.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/lindqua-%1.png").arg(size)));
    return icon;
}

void InitialiseProgram(QApplication& application) {
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    LoadQtTranslations(application);
    RegisterFontSubstitutes();
    QApplication::setWindowIcon(ProgramIcon());
    // Lets task bars match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lindqua.Lindqua"));
    SetProcessEventsHook([] { QCoreApplication::processEvents(); });
    InstallSettings(ReadSettings());
}

void LoadMainWindow() {
    // Closing only hides the window: a handler may still be running below a
    // nested click, so the window is deleted after the event loop has ended.
    auto window = new MainWindow;
    window->centreOnScreen();
    window->show();
    // The window manager adds its frame only once the window is shown.
    window->centreOnScreen();
}

int RunEventLoop() {
    const int code = QApplication::exec();
    delete CurrentMainWindow();
    return code;
}

int RunProgram(int argc, char* argv[], void (*prepare)(QApplication&)) {
    // Reading fontconfig's configuration is the slowest step of start-up, and
    // the window needs it only for its first text; it runs while Qt connects
    // to the display. FcInit is thread-safe and later calls share its result.
    std::thread fontConfiguration([] { FcInit(); });
    QApplication application(argc, argv);
    if (prepare) prepare(application);
    InitialiseProgram(application);
    fontConfiguration.join();
    LoadMainWindow();
    return RunEventLoop();
}
