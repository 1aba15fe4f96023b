// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "picturebox.h"

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

PictureBox::PictureBox(bool animate, QWidget* parent) : QLabel(parent), m_animate(animate) {
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (m_movie && m_movie->state() == QMovie::Paused) m_movie->setPaused(false);
    });
    setFrameShape(QFrame::NoFrame);
    setScaledContents(true);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

PictureBox::~PictureBox() {
    dropMovie();
}

void PictureBox::dropMovie() {
    m_hold.stop();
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
    // A frame shorter than 20 ms is shown for 100 ms, as browsers do: the
    // movie is held for the difference, since resuming waits its own delay.
    connect(movie, &QMovie::frameChanged, this, [this, movie] {
        const int delay = movie->nextFrameDelay();
        if (movie->state() != QMovie::Running || delay >= kShortestFrameMs) return;
        movie->setPaused(true);
        m_hold.start(kShortFrameShownMs - std::max(delay, 0));
    });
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

void PictureBox::paintEvent(QPaintEvent* event) {
    const QPixmap frame = m_movie ? m_movie->currentPixmap() : QPixmap();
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
