// The audio host on Qt Multimedia, built as a module of its own that the program loads at the
// first dictation: Qt Multimedia and the media libraries it brings stay off the start-up path.
//
// Every Qt object of the host lives on one thread of its own with an event loop: Qt's sound
// server connection, the device list and the input sources, whose buffers reach the data
// callbacks there. Callers on other threads hand their work to it and wait.
#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "platform/audio/audio.h"

namespace platform::audio {

namespace {

using namespace std::chrono_literals;

// How often a running source checks that its device is still listed: the server ends the
// stream of a removed device without telling Qt's source.
constexpr auto kDeviceCheck = 100ms;

class AudioThread {
public:
    // The process's one audio thread, started at the first call; none without a Qt
    // application object or once the application has ended.
    static AudioThread* get() {
        static std::mutex m;
        static AudioThread* one = nullptr;
        std::lock_guard lock(m);
        if (!one && QCoreApplication::instance() && !ended()) {
            // Kept for the process's life: it is stopped, never destroyed, when the application
            // object goes.
            one = new AudioThread;
            qAddPostRoutine([] { one->end(); });
        }
        return one && !one->closed() ? one : nullptr;
    }

    // Runs `fn` on the audio thread and waits for it; false when the thread has ended (then
    // `fn` does not run).
    bool run(std::function<void()> fn) {
        if (QThread::currentThread() == &thread_) {
            fn();
            return true;
        }
        struct Done {
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        {
            std::lock_guard lock(m_);
            if (closed_) return false;
            QMetaObject::invokeMethod(
                context_,
                [fn = std::move(fn), done] {
                    fn();
                    std::lock_guard l(done->m);
                    done->done = true;
                    done->cv.notify_all();
                },
                Qt::QueuedConnection);
        }
        // Work posted before the thread was closed runs before it ends.
        std::unique_lock lock(done->m);
        done->cv.wait(lock, [&] { return done->done; });
        return true;
    }

    bool closed() {
        std::lock_guard lock(m_);
        return closed_;
    }

    QObject* context() const { return context_; }

    // Sources still open; the thread closes them before it ends.
    std::set<std::shared_ptr<struct SourceState>> live;

private:
    AudioThread() {
        thread_.setObjectName("velmora-audio");
        context_ = new QObject;
        context_->moveToThread(&thread_);
        thread_.start();
    }

    static bool& ended() {
        static bool e = false;
        return e;
    }

    void end();

    QThread thread_;
    QObject* context_ = nullptr;
    std::mutex m_;
    bool closed_ = false;
};

// Hands each buffer the source writes to the data callback.
class Sink final : public QIODevice {
public:
    explicit Sink(std::function<void(std::span<const std::byte>)> data) : data_(std::move(data)) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 size) override {
        if (size > 0)
            data_(std::span(reinterpret_cast<const std::byte*>(bytes),
                            static_cast<std::size_t>(size)));
        return size;
    }

private:
    std::function<void(std::span<const std::byte>)> data_;
};

// A source's Qt objects, touched only on the audio thread.
struct SourceState {
    QAudioDevice device;
    QAudioFormat format;
    Callbacks callbacks;
    std::unique_ptr<QAudioSource> source;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<QTimer> watch;

    void close() {
        watch.reset();
        if (source) {
            QObject::disconnect(source.get(), nullptr, nullptr, nullptr);
            source->stop();
        }
        source.reset();
        sink.reset();
    }
};

void AudioThread::end() {
    {
        std::lock_guard lock(m_);
        if (closed_) return;
        closed_ = true;
    }
    ended() = true;
    // Queued after everything posted so far: the sources are closed once no other work is left.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            for (const auto& s : live) s->close();
            live.clear();
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool listed(const QAudioDevice& device) {
    for (const QAudioDevice& each : QMediaDevices::audioInputs())
        if (each.id() == device.id()) return true;
    return false;
}

class QtStream final : public Stream {
public:
    QtStream(AudioThread& thread, std::shared_ptr<SourceState> state)
        : thread_(thread), state_(std::move(state)) {}

    ~QtStream() override {
        thread_.run([state = state_, &thread = thread_] {
            // A device pulled just before the stop spoils the recording all the same.
            if (state->source &&
                (state->source->error() != QAudio::NoError || !listed(state->device)))
                state->callbacks.error();
            state->close();
            thread.live.erase(state);
        });
    }

    bool start() override {
        bool started = false;
        thread_.run([state = state_, &started, &thread = thread_] {
            auto& s = *state;
            s.source = std::make_unique<QAudioSource>(s.device, s.format);
            s.sink = std::make_unique<Sink>(s.callbacks.data);
            s.sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            // A source stopped by an error (the server went away) says so through its state.
            QObject::connect(s.source.get(), &QAudioSource::stateChanged, thread.context(),
                             [raw = state.get()](QAudio::State now) {
                                 if (now == QAudio::StoppedState && raw->source &&
                                     raw->source->error() != QAudio::NoError)
                                     raw->callbacks.error();
                             });
            s.source->start(s.sink.get());
            if (s.source->error() != QAudio::NoError || s.source->state() == QAudio::StoppedState) {
                s.close();
                return;
            }
            s.watch = std::make_unique<QTimer>();
            s.watch->setInterval(kDeviceCheck);
            QObject::connect(s.watch.get(), &QTimer::timeout, thread.context(),
                             [raw = state.get()] {
                                 if (!listed(raw->device)) raw->callbacks.error();
                             });
            s.watch->start();
            thread.live.insert(state);
            started = true;
        });
        return started;
    }

private:
    AudioThread& thread_;
    std::shared_ptr<SourceState> state_;
};

SampleType sample_type(QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8:
            return SampleType::U8;
        case QAudioFormat::Int16:
            return SampleType::I16;
        case QAudioFormat::Int32:
            return SampleType::I32;
        case QAudioFormat::Float:
            return SampleType::F32;
        default:
            return SampleType::Other;
    }
}

QAudioFormat::SampleFormat qt_format(SampleType type) {
    switch (type) {
        case SampleType::U8:
            return QAudioFormat::UInt8;
        case SampleType::I16:
            return QAudioFormat::Int16;
        case SampleType::I32:
            return QAudioFormat::Int32;
        case SampleType::F32:
            return QAudioFormat::Float;
        default:
            return QAudioFormat::Unknown;
    }
}

class QtDevice final : public Device {
public:
    QtDevice(AudioThread& thread, QAudioDevice device) : thread_(thread), device_(device) {}

    std::optional<Config> default_config() override {
        std::optional<Config> config;
        thread_.run([&] {
            if (device_.isNull()) return;
            const QAudioFormat f = device_.preferredFormat();
            // Qt leaves the rate out of the format of a device whose samples it cannot name.
            config = Config{.rate = static_cast<std::uint32_t>(std::max(0, f.sampleRate())),
                            .channels = static_cast<std::uint16_t>(std::max(0, f.channelCount())),
                            .type = sample_type(f.sampleFormat())};
        });
        return config;
    }

    std::unique_ptr<Stream> build(const Config& config, Callbacks callbacks) override {
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(config.rate));
        format.setChannelCount(config.channels);
        format.setSampleFormat(qt_format(config.type));
        bool supported = false;
        if (!thread_.run(
                [&] { supported = format.isValid() && device_.isFormatSupported(format); }))
            return nullptr;
        if (!supported) return nullptr;
        auto state = std::make_shared<SourceState>();
        state->device = device_;
        state->format = format;
        state->callbacks = std::move(callbacks);
        return std::make_unique<QtStream>(thread_, std::move(state));
    }

private:
    AudioThread& thread_;
    QAudioDevice device_;
};

class QtHost final : public Host {
public:
    std::unique_ptr<Device> default_input() override {
        AudioThread* thread = AudioThread::get();
        if (!thread) return nullptr;
        QAudioDevice device;
        if (!thread->run([&] { device = QMediaDevices::defaultAudioInput(); })) return nullptr;
        if (device.isNull()) return nullptr;
        return std::make_unique<QtDevice>(*thread, device);
    }
};

}  // namespace

}  // namespace platform::audio

extern "C" __attribute__((visibility("default"))) platform::audio::Host* velmora_audio_host() {
    return new platform::audio::QtHost;
}
