// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Shared helpers of the window tests: a fresh main window per test, controls
// by layout name, GBK literals, waiting on the event loop, message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "app/mainwindow.h"
#include "text/types.h"

class QLabel;
class QLineEdit;
class QPushButton;
class PictureBox;

// GBK bytes of a UTF-8 literal.
Text Gbk(const char* utf8);
// Bytes of a file under tests/app/data.
Bytes DataFile(const char* name);
Bytes ToBytes(const std::string& text);

// Runs the event loop until done() holds or a minute has passed;
// returns done().
bool WaitUntil(const std::function<bool()>& done);

// What a message box showed.
struct SeenMessageBox {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool applicationModal = false;
    bool hasOwner = false;
};

// Watches for modal message boxes while it lives, records each and closes it
// with its first button.
class MessageBoxCloser {
public:
    MessageBoxCloser();
    ~MessageBoxCloser();
    const std::vector<SeenMessageBox>& seen() const { return m_seen; }

private:
    std::unique_ptr<QTimer> m_timer;
    std::vector<SeenMessageBox> m_seen;
};

// The average colour of a rectangle of an image.
QColor AverageColour(const QImage& image, const QRect& rect);
bool Near(const QColor& a, const QColor& b, int tolerance = 40);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QLineEdit* edit() const;
    QPushButton* lookupButton() const;
    QPushButton* readAloudButton() const;
    PictureBox* animationBox() const;
    PictureBox* diagramBox() const;
    QLabel* label() const;
    // The window as drawn now.
    QImage drawn() const;

    std::unique_ptr<MainWindow> window;
};
