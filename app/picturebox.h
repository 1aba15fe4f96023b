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

#include <vector>

class QBuffer;
class QMovie;

class PictureBox : public QLabel {
    Q_OBJECT

public:
    explicit PictureBox(bool animate, QWidget* parent = nullptr);
    ~PictureBox() override;

    // Plays the GIF held in data (animation on) or shows its first frame (off);
    // blanks the box when Qt cannot read it.
    void showGif(const QByteArray& data);
    // Shows image stretched to the box; a null image blanks it.
    void showImage(QImage image);
    // Drops whatever the box shows.
    void blank();
    // The movie playing, nullptr when none (for inspection).
    QMovie* playingMovie() const { return m_movie; }
    // How many frames are kept for the later loops, and whether they are
    // being shown now (for inspection).
    size_t keptFrames() const { return m_keptFrames.size(); }
    bool replaying() const { return m_replaying; }
    // Whether the kept frames have played their last loop (for inspection).
    bool replayEnded() const { return m_replaying && !m_replay.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void dropMovie();
    void showPixmap(const QPixmap& pixmap);

    void keepFrame(QMovie* movie, int number);
    bool compressNewestFrame();
    void replayFrom(QMovie* movie);
    void dropKeptFrames();
    void showNextKeptFrame();
    void showKeptFrame(size_t number);

    bool m_animate;
    // The first loop's frames stretched to the box, compressed, and their
    // delays: later loops show these rather than decode every frame again (a
    // GIF of big frames held a core for as long as it was shown).
    struct KeptFrame {
        QByteArray pixels;  // the frame's bits, compressed
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        qsizetype bytesPerLine = 0;
        int delay = 0;
        // The newest frame as it came, compressed only when the next one
        // comes: showing a GIF compresses nothing before its first frame is up.
        QImage waiting;
    };
    std::vector<KeptFrame> m_keptFrames;
    std::vector<int> m_keptDelays;  // every frame's, as the blocks give them
    qint64 m_keptBytes = 0;
    bool m_keeping = false;
    bool m_replaying = false;
    // Loops still to be played from the kept frames after this one; -1 for ever.
    int m_loopsLeft = 0;
    size_t m_replayed = 0;
    QPixmap m_replayedFrame;
    QTimer m_replay;
    QBuffer* m_buffer = nullptr;
    QMovie* m_movie = nullptr;
    // The movie's current frame stretched to the box, and which frame it is.
    QPixmap m_stretchedFrame;
    qint64 m_stretchedKey = 0;
};
