#include "picturebox.h"

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QPixmap>

PictureBox::PictureBox(bool animate, QWidget* parent) : QLabel(parent), m_animate(animate) {
    setFrameShape(QFrame::NoFrame);
    setScaledContents(true);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

PictureBox::~PictureBox() {
    dropMovie();
}

void PictureBox::dropMovie() {
    if (!m_movie) return;
    m_movie->stop();
    setMovie(nullptr);
    delete m_movie;
    delete m_buffer;
    m_movie = nullptr;
    m_buffer = nullptr;
}

void PictureBox::blank() {
    dropMovie();
    clear();
}

void PictureBox::showImage(const QImage& image) {
    blank();
    if (!image.isNull()) setPixmap(QPixmap::fromImage(image));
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
        const QImage first = movie->jumpToFrame(0) ? movie->currentImage() : QImage();
        delete movie;
        delete buffer;
        showImage(first);
        return;
    }
    // Attached before it starts, so the label shows the first frame at once.
    setMovie(movie);
    movie->start();
    if (!movie->isValid() || movie->currentImage().isNull()) {
        setMovie(nullptr);
        delete movie;
        delete buffer;
        clear();
        return;
    }
    m_buffer = buffer;
    m_movie = movie;
}
