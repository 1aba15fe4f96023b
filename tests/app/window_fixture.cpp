// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window_fixture.h"
#include "app/controlnames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/picturebox.h"
#include "app/qtext.h"

Text Gbk(const char* utf8) {
    return QStringToText(QString::fromUtf8(utf8));
}

Bytes DataFile(const char* name) {
    QFile file(QStringLiteral(LINDQUA_TEST_DATA "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing test data " << name;
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

bool WaitUntil(const std::function<bool()>& done) {
    // A minute: ample for a sanitizer build on a loaded two-core machine; a
    // passing wait ends as soon as its condition holds.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

MessageBoxCloser::MessageBoxCloser() : m_timer(std::make_unique<QTimer>()) {
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        SeenMessageBox seen;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
        seen.hasOwner = box->parentWidget() != nullptr;
        m_seen.push_back(seen);
        const auto buttons = box->buttons();
        if (!buttons.isEmpty())
            buttons.first()->click();
        else
            box->reject();
    });
    m_timer->start(10);
}

MessageBoxCloser::~MessageBoxCloser() = default;

QColor AverageColour(const QImage& image, const QRect& rect) {
    long r = 0, g = 0, b = 0, n = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    if (n == 0) return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void WindowTest::SetUp() {
    window = std::make_unique<MainWindow>();
    window->show();
    window->centreOnScreen();
    ASSERT_EQ(CurrentMainWindow(), window.get());
}

void WindowTest::TearDown() {
    window.reset();
}

QLineEdit* WindowTest::edit() const {
    return window->findChild<QLineEdit*>(kCharacterEditName);
}
QPushButton* WindowTest::lookupButton() const {
    return window->findChild<QPushButton*>(kLookupButtonName);
}
QPushButton* WindowTest::readAloudButton() const {
    return window->findChild<QPushButton*>(kReadAloudButtonName);
}
PictureBox* WindowTest::animationBox() const {
    return window->findChild<PictureBox*>(kAnimationBoxName);
}
PictureBox* WindowTest::diagramBox() const {
    return window->findChild<PictureBox*>(kDiagramBoxName);
}
QLabel* WindowTest::label() const {
    return window->findChild<QLabel*>(kWordsLabelName);
}
QImage WindowTest::drawn() const {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
