// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/picturebox.h"

#include "app/picturelimit.h"

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {
// What the kept frames of one animation may take: some 80 frames of the
// animation box.
constexpr qint64 kKeptFrameBytes = 16 << 20;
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
    m_keptFrames.clear();
    m_keptDelays.clear();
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
    if (!m_animate) {
        const QPixmap first = movie->jumpToFrame(0) ? movie->currentPixmap() : QPixmap();
        delete movie;
        delete buffer;
        showPixmap(first);
        return;
    }
    // Kept only for a movie that loops for ever, whose frames the walk of its
    // blocks finds as Qt's reader does (the same count, checked at the loop).
    const Bytes bytes(data.begin(), data.end());
    m_keptDelays = GifFrameDelays(bytes);
    m_keeping = m_keptDelays.size() > 1;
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
    const QSize area =
        contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin())).size();
    const size_t kept = m_keptFrames.size();
    if (number == 0 && kept > 1) {
        // The first loop is over: from now on the kept frames are shown.
        m_keeping = false;
        if (kept != m_keptDelays.size() || movie->loopCount() != -1) {
            m_keptFrames.clear();
            return;
        }
        movie->stop();
        m_replaying = true;
        m_replayed = 0;
        m_replay.start(m_keptDelays[0]);
        update();
        return;
    }
    if (number != static_cast<int>(kept) ||
        static_cast<qint64>(kept + 1) * area.width() * area.height() * 4 > kKeptFrameBytes) {
        m_keeping = false;
        m_keptFrames.clear();
        return;
    }
    m_keptFrames.push_back(movie->currentPixmap().scaled(area));
}

void PictureBox::showNextKeptFrame() {
    if (!m_replaying || m_keptFrames.empty()) return;
    m_replayed = (m_replayed + 1) % m_keptFrames.size();
    m_replay.start(m_keptDelays[m_replayed]);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    const QPixmap frame = m_replaying ? m_keptFrames[m_replayed]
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
