#include "ui/services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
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
        if (text.isNull()) return std::nullopt;
        return text.toStdString();
    }
    bool open_url(const std::string& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }
    std::optional<std::vector<std::string>> pick_files(const std::string& prompt) override {
        QFileDialog dialog;
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        std::vector<std::string> out;
        for (const QString& f : dialog.selectedFiles()) out.push_back(f.toStdString());
        return out;
    }
};

}  // namespace

std::unique_ptr<Services> make_system_services() { return std::make_unique<SystemServices>(); }

}  // namespace ui
