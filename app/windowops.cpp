// SPDX-FileCopyrightText: 2026 The Lindqua developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/windowops.h"

#include <climits>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>

#include "app/mainwindow.h"
#include "app/picturebox.h"
#include "app/picturelimit.h"
#include "app/pngdecode.h"
#include "app/qtext.h"

QWidget* FindControl(const QString& name) {
    MainWindow* window = CurrentMainWindow();
    return window ? window->findChild<QWidget*>(name) : nullptr;
}

Text ReadEditText(QWidget* editBox) {
    auto edit = qobject_cast<QLineEdit*>(editBox);
    return edit ? QStringToText(edit->text()) : Text();
}

Text ReadEditText(const QString& name) {
    return ReadEditText(FindControl(name));
}

void SetLabelCaption(QWidget* label, const Text& text) {
    auto target = qobject_cast<QLabel*>(label);
    if (!target) return;
    target->setText(TextToQString(text));
    target->repaint();
}

void SetLabelCaption(const QString& name, const Text& text) {
    SetLabelCaption(FindControl(name), text);
}

enum class PictureFormat { Unknown, Png, Gif, Other };

static bool StartsWith(const Bytes& data, std::initializer_list<unsigned char> signature) {
    return data.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), data.begin());
}

// BMP, JPEG, ICO and CUR through Qt's readers, once the header's size is
// known to be within the limit; a null image otherwise.
static QImage ReadOtherPicture(const Bytes& data) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A top-down BMP's header gives its height as a negative number; (-1, -1)
    // is a reader that cannot tell the size before reading.
    const QSize claimed = reader.size();
    if (claimed != QSize() && !PictureSizeAllowed(qAbs(claimed.width()), qAbs(claimed.height())))
        return {};
    QImage image = reader.read();
    if (!image.isNull() && !PictureSizeAllowed(image.width(), image.height())) return {};
    return image;
}

// Whether the size Qt's own GIF reader finds is within the limit. Its reading
// of the blocks departs from the standard's (after an extension's first block,
// even an empty one, it reads further blocks up to an empty one), so a frame
// that the block walk never meets can still set the picture's size.
static bool GifReaderSizeAllowed(const Bytes& data) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    const QSize size = reader.size();
    return size == QSize() || PictureSizeAllowed(size.width(), size.height());
}

static PictureFormat FormatOf(const Bytes& data) {
    if (StartsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::Png;
    if (StartsWith(data, {'G', 'I', 'F', '8', '7', 'a'}) ||
        StartsWith(data, {'G', 'I', 'F', '8', '9', 'a'}))
        return PictureFormat::Gif;
    const bool bmp = StartsWith(data, {'B', 'M'});
    const bool jpeg = StartsWith(data, {0xFF, 0xD8, 0xFF});
    const bool ico = StartsWith(data, {0x00, 0x00, 0x01, 0x00});
    const bool cur = StartsWith(data, {0x00, 0x00, 0x02, 0x00});
    return bmp || jpeg || ico || cur ? PictureFormat::Other : PictureFormat::Unknown;
}

void SetPicture(QWidget* pictureBox, const Bytes& data) {
    auto box = qobject_cast<PictureBox*>(pictureBox);
    if (!box) return;
    // Bytes hold at most a signed 32-bit length.
    const PictureFormat format =
        data.size() <= static_cast<size_t>(INT_MAX) ? FormatOf(data) : PictureFormat::Unknown;
    switch (format) {
        case PictureFormat::Png:
            box->showImage(DecodePng(data));
            break;
        case PictureFormat::Gif:
            if (!GifSizesAllowed(data) || !GifReaderSizeAllowed(data)) {
                box->blank();
                break;
            }
            // showGif takes its own deep copy of the bytes.
            box->showGif(QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<qsizetype>(data.size())));
            break;
        case PictureFormat::Other:
            box->showImage(ReadOtherPicture(data));
            break;
        case PictureFormat::Unknown:
            box->blank();
            break;
    }
    box->repaint();
}

void SetPicture(const QString& name, const Bytes& data) {
    SetPicture(FindControl(name), data);
}
