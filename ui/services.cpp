/*
 * Reaches the system clipboard, browser and file picker through Qt, converting between the UTF-8
 * strings of the Services interface and QString. Clipboard entries are read from and written to
 * QMimeData, with each image under the MIME type of its format. The file dialog is a widget, so a
 * QApplication must exist before it is opened.
 */
#include "ui/services.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace ui {
namespace {

class SystemServices : public Services {
public:
    void write_clipboard(const std::string& text) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
    std::optional<std::string> read_clipboard() const override {
        const QString text = QGuiApplication::clipboard()->text();
        // A null string means there is no text to read; text that is empty but not null comes back
        // as an empty string.
        if (text.isNull()) return std::nullopt;
        return text.toStdString();
    }
    std::vector<ClipboardEntry> read_clipboard_entries() const override {
        std::vector<ClipboardEntry> out;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return out;
        if (data->hasText())
            out.emplace_back(std::in_place_type<ClipboardText>, data->text().toStdString());
        // The image as it was put there: its own bytes in its own encoding.
        bool image = false;
        // The order is a preference and the loop stops at the first format with data, so a
        // clipboard offering both PNG and JPEG yields one PNG entry.
        for (ImageFormat f :
             {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Webp, ImageFormat::Gif,
              ImageFormat::Svg, ImageFormat::Bmp, ImageFormat::Tiff}) {
            const QString mime = QString::fromLatin1(platform::image_mime_type(f));
            if (!data->hasFormat(mime)) continue;
            const QByteArray bytes = data->data(mime);
            // A format can be announced and still deliver nothing; the next one is tried then.
            if (bytes.isEmpty()) continue;
            out.emplace_back(
                std::in_place_type<ClipboardImage>,
                Image::from_bytes(f, std::vector<uint8_t>(bytes.begin(), bytes.end())));
            image = true;
            break;
        }
        // The flag prevents a second entry for the same picture, since Qt can also report an image
        // when encoded bytes are present.
        if (!image && data->hasImage()) {
            // Only pixels on offer (no encoded form): PNG keeps them as they are.
            const QImage pixels = qvariant_cast<QImage>(data->imageData());
            QByteArray bytes;
            // The buffer writes straight into bytes, which therefore has to outlive it.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // The cast gives a null image when the data does not convert, and then no entry is
            // added, just as when encoding fails.
            if (!pixels.isNull() && pixels.save(&buffer, "PNG")) {
                out.emplace_back(
                    std::in_place_type<ClipboardImage>,
                    Image::from_bytes(ImageFormat::Png,
                                      std::vector<uint8_t>(bytes.begin(), bytes.end())));
            }
        }
        std::vector<std::string> paths;
        // URLs that are not local files are left out, and if none remain there is no paths entry
        // at all.
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        if (!paths.empty()) out.emplace_back(std::in_place_type<ClipboardPaths>, std::move(paths));
        return out;
    }
    void write_clipboard_entries(const std::vector<ClipboardEntry>& entries) override {
        // One object collects all entries. Each kind has its own slot, so a later text or path
        // list replaces an earlier one, and two images both stay only if their formats differ.
        auto* data = new QMimeData();
        for (const ClipboardEntry& e : entries) {
            if (const auto* t = std::get_if<ClipboardText>(&e)) {
                data->setText(QString::fromStdString(t->text));
            } else if (const auto* i = std::get_if<ClipboardImage>(&e)) {
                // Without a format there is no MIME type to store the bytes under, so the entry is
                // skipped.
                if (!i->image || !i->image->format()) continue;
                const auto& b = i->image->bytes();
                // This QByteArray constructor copies the bytes, so the clipboard does not depend
                // on the image staying alive.
                data->setData(QString::fromLatin1(platform::image_mime_type(*i->image->format())),
                              QByteArray(reinterpret_cast<const char*>(b.data()),
                                         static_cast<qsizetype>(b.size())));
            } else if (const auto* p = std::get_if<ClipboardPaths>(&e)) {
                QList<QUrl> urls;
                for (const std::string& path : p->paths)
                    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
                data->setUrls(urls);
            }
        }
        // The clipboard takes ownership of data, so it is not deleted here. Everything previously
        // on the clipboard is replaced, even when entries is empty.
        QGuiApplication::clipboard()->setMimeData(data);
    }
    bool open_url(const std::string& url) override {
        // The result tells whether the URL was handed to a handler, not whether the page loaded.
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }
    std::optional<std::vector<std::string>> pick_files(const std::string& prompt) override {
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
        // exec blocks in its own event loop until the dialog closes, so other events can be
        // handled before this call returns.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        std::vector<std::string> out;
        for (const QString& f : dialog.selectedFiles()) out.push_back(f.toStdString());
        return out;
    }
};

}  // namespace

std::unique_ptr<Services> make_system_services() { return std::make_unique<SystemServices>(); }

}  // namespace ui
