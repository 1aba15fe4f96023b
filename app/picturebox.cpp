// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/picturebox.h"

#include "app/picturelimit.h"
#include "common/limits.h"

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {
}  // namespace

PictureBox::PictureBox(bool animate, QWidget* parent) : QLabel(parent), m_animate(animate) {
    m_replay.setSingleShot(true);
    connect(&m_replay, &QTimer::timeout, this, &PictureBox::showNextKeptFrame);
    setFrameShape(QFrame::NoFrame);
    setScaledContents(true);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

PictureBox::~PictureBox() {
    dropMovie();
}

void PictureBox::dropMovie() {
    m_replay.stop();
    dropKeptFrames();
    m_keptDelays.clear();
    m_replayedFrame = QPixmap();
    m_keeping = m_replaying = false;
    if (!m_movie) return;
    m_movie->stop();
    setMovie(nullptr);
    delete m_movie;
    delete m_buffer;
    m_movie = nullptr;
    m_buffer = nullptr;
    m_stretchedFrame = QPixmap();
    m_stretchedKey = 0;
}

void PictureBox::blank() {
    dropMovie();
    clear();
}

void PictureBox::showImage(QImage image) {
    blank();
    // Taken by value, so that the pixmap converts it in place rather than copy it.
    if (!image.isNull()) setPixmap(QPixmap::fromImage(std::move(image)));
}

void PictureBox::showPixmap(const QPixmap& pixmap) {
    blank();
    if (!pixmap.isNull()) setPixmap(pixmap);
}

void PictureBox::showGif(const QByteArray& data) {
    blank();
    // The buffer owns a deep copy, so the caller's data may go at once.
    auto buffer = new QBuffer;
    buffer->setData(QByteArray(data.constData(), data.size()));
    buffer->open(QIODevice::ReadOnly);
    auto movie = new QMovie(buffer, "gif");
    movie->setCacheMode(QMovie::CacheNone);
    // Each frame is scaled to the box as it is read, so that the movie keeps
    // no frame larger than the box and converts none to a pixmap.
    if (m_animate)
        movie->setScaledSize(
            contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())).size());
    if (!m_animate) {
        const QPixmap first = movie->jumpToFrame(0) ? movie->currentPixmap() : QPixmap();
        delete movie;
        delete buffer;
        showPixmap(first);
        return;
    }
    // QMovie gives only what is left of a frame's delay once it has been
    // decoded (nothing for a frame that took longer): the delays are read
    // from the blocks, which Qt's reader reads the same way.
    m_keptDelays = GifFrameDelays(Bytes(data.begin(), data.end()));
    m_keeping = true;
    connect(movie, &QMovie::frameChanged, this, [this, movie](int n) { keepFrame(movie, n); });
    // Attached before it starts, so the label shows the first frame at once.
    setMovie(movie);
    movie->start();
    if (!movie->isValid() || movie->currentPixmap().isNull()) {
        setMovie(nullptr);
        delete movie;
        delete buffer;
        clear();
        return;
    }
    m_buffer = buffer;
    m_movie = movie;
}

void PictureBox::keepFrame(QMovie* movie, int number) {
    if (!m_keeping) return;
    const size_t kept = m_keptFrames.size();
    if (number == 0 && kept > 0) {
        // The first loop is over, and the movie begins another.
        m_keeping = false;
        if (compressNewestFrame() && kept == m_keptDelays.size()) {
            replayFrom(movie);
        } else {
            // Past the bound, or frames the walk of the blocks did not find:
            // played once.
            dropKeptFrames();
            movie->stop();
        }
        return;
    }
    // A movie that plays once is never shown again.
    if (movie->loopCount() == 0) {
        m_keeping = false;
        dropKeptFrames();
        return;
    }
    const QSize area =
        contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())).size();
    QImage frame = movie->currentPixmap().scaled(area).toImage();
    if (!compressNewestFrame() || number != static_cast<int>(kept) ||
        kept >= m_keptDelays.size() || frame.isNull()) {
        // Past the bound, or out of step with the blocks: the first loop only.
        m_keeping = false;
        dropKeptFrames();
        connect(movie, &QMovie::frameChanged, this, [movie](int n) {
            if (n == 0) movie->stop();
        });
        return;
    }
    m_keptFrames.push_back({QByteArray(), frame.size(), frame.format(), frame.bytesPerLine(),
                            m_keptDelays[kept], std::move(frame)});
}

// Compresses the newest kept frame if it waits; false once the kept frames
// take more than their bound.
bool PictureBox::compressNewestFrame() {
    if (m_keptFrames.empty() || m_keptFrames.back().waiting.isNull())
        return m_keptBytes <= kKeptFrameBytes;
    KeptFrame& frame = m_keptFrames.back();
    frame.pixels = qCompress(frame.waiting.constBits(),
                             static_cast<qsizetype>(frame.waiting.sizeInBytes()), 1);
    frame.waiting = QImage();
    m_keptBytes += frame.pixels.size();
    return m_keptBytes <= kKeptFrameBytes;
}

void PictureBox::dropKeptFrames() {
    m_keptFrames.clear();
    m_keptBytes = 0;
}

void PictureBox::replayFrom(QMovie* movie) {
    // The movie has counted its first loop; QMovie plays a loop count of N
    // N times after the first.
    const int loops = movie->loopCount();
    movie->stop();
    m_loopsLeft = loops < 0 ? -1 : loops - 1;
    m_replaying = true;
    showKeptFrame(0);
}

void PictureBox::showKeptFrame(size_t number) {
    m_replayed = number;
    const KeptFrame& frame = m_keptFrames[number];
    const QByteArray pixels = qUncompress(frame.pixels);
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), frame.size.width(),
                       frame.size.height(), frame.bytesPerLine, frame.format);
    // The pixmap would share the bits of an image over them, and they go now.
    m_replayedFrame = QPixmap::fromImage(image.copy());
    update();
    const bool last = number + 1 == m_keptFrames.size();
    if (last && m_loopsLeft == 0) return;  // the last loop ends on its last frame
    if (m_keptFrames.size() > 1) m_replay.start(frame.delay);
}

void PictureBox::showNextKeptFrame() {
    if (!m_replaying || m_keptFrames.empty()) return;
    const size_t next = (m_replayed + 1) % m_keptFrames.size();
    if (next == 0 && m_loopsLeft > 0) --m_loopsLeft;
    // Frames that stretch to the same pixels need no new paint.
    if (m_keptFrames[next].pixels == m_keptFrames[m_replayed].pixels) {
        m_replayed = next;
        const bool last = next + 1 == m_keptFrames.size();
        if (!(last && m_loopsLeft == 0)) m_replay.start(m_keptFrames[next].delay);
        return;
    }
    showKeptFrame(next);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    const QPixmap frame = m_replaying ? m_replayedFrame
                          : m_movie   ? m_movie->currentPixmap()
                                      : QPixmap();
    if (frame.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    // What QLabel draws for a movie with scaled contents, but each frame is
    // stretched once rather than on every paint.
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    if (frame.cacheKey() != m_stretchedKey || m_stretchedFrame.size() != area.size()) {
        m_stretchedFrame = frame.scaled(area.size());
        m_stretchedKey = frame.cacheKey();
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemPixmap(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                            m_stretchedFrame);
}
