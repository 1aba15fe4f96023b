// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A picture box: shows one image stretched to the whole box, or plays a GIF
// animation when animation is on. It keeps its own copy of the data.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

class QBuffer;
class QMovie;

class PictureBox : public QLabel {
    Q_OBJECT

public:
    explicit PictureBox(bool animate, QWidget* parent = nullptr);
    ~PictureBox() override;

    bool animates() const { return m_animate; }
    // Plays the GIF held in data (animation on) or shows its first frame (off);
    // blanks the box when Qt cannot read it.
    void showGif(const QByteArray& data);
    // Shows image stretched to the box; a null image blanks it.
    void showImage(QImage image);
    // Drops whatever the box shows.
    void blank();
    // The movie playing, nullptr when none (for inspection).
    QMovie* playingMovie() const { return m_movie; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void dropMovie();
    void showPixmap(const QPixmap& pixmap);

    static constexpr int kShortestFrameMs = 20;
    static constexpr int kShortFrameShownMs = 100;

    bool m_animate;
    // Holds the movie on a frame whose own delay is too short.
    QTimer m_hold;
    QBuffer* m_buffer = nullptr;
    QMovie* m_movie = nullptr;
    // The movie's current frame stretched to the box, and which frame it is.
    QPixmap m_stretchedFrame;
    qint64 m_stretchedKey = 0;
};
