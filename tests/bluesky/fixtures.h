#pragma once

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "api/json.h"
#include "service.h"

namespace pictures_test {

// Image plugins (WebP) load through the application object.
inline void gui() {
    static int argc = 1;
    static char name[] = "test_bluesky";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

// A picture of one colour in the given encoding ("PNG", "JPEG", "WEBP", "GIF").
inline std::string encoded(int width, int height, const char* format) {
    gui();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

// The stand-in service on a free loopback port for one test.
class Service {
public:
    Service() {
        devservice::Options options;
        options.key = "test-key";
        options.log = [](const std::string&) {};
        service_ = std::make_unique<devservice::Service>(std::move(options));
        std::string error;
        EXPECT_TRUE(service_->start(0, &error)) << error;
    }
    ~Service() { service_->stop(); }

    std::string url() const { return service_->base_url(); }
    // What the picture routes were asked for so far.
    api::Json pictures() {
        httplib::Client http(url());
        auto got = http.Get("/dev/pictures");
        EXPECT_TRUE(got && got->status == 200);
        return got ? api::Json::parse(got->body) : api::Json();
    }
    void picture_rules(const api::Json& rules) {
        httplib::Client http(url());
        auto got = http.Post("/dev/pictures", rules.dump(), "application/json");
        EXPECT_TRUE(got && got->status == 200);
    }

private:
    std::unique_ptr<devservice::Service> service_;
};

}  // namespace pictures_test
