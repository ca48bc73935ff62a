#include "voice/capture/capture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace voice::capture {

namespace {

using namespace std::chrono_literals;
using platform::audio::SampleType;

// How long the capture thread waits for a stop message before it looks at the clock and the
// device again.
constexpr auto kStopCheck = 250ms;

// The recording and what guards it. The callback only ever tries the lock: a buffer that
// finds it taken is dropped rather than waited for.
struct Shared {
    std::mutex m;
    Pcm pcm;
    bool poisoned = false;  // a push failed half-way: the recording can't be trusted
    std::atomic<bool> disconnected = false;
};

// Feeds one callback buffer of `S` values to the recording. The bytes may sit at any address,
// so they are copied out in whole frames through a small buffer on the stack.
template <class S>
void feed(Shared& shared, std::span<const std::byte> bytes) {
    std::unique_lock lock(shared.m, std::try_to_lock);
    if (!lock.owns_lock() || shared.poisoned) return;
    Pcm& pcm = shared.pcm;
    if (pcm.channels == 0) return;
    constexpr std::size_t kValues = 1024;
    std::array<S, kValues> values;
    const std::size_t frame = pcm.channels * sizeof(S);
    const std::size_t frames = bytes.size() / frame;
    const std::size_t per_chunk = std::max<std::size_t>(1, kValues / pcm.channels);
    if (pcm.channels > kValues) return;  // no device has that many channels
    try {
        for (std::size_t f = 0; f < frames; f += per_chunk) {
            const std::size_t n = std::min(per_chunk, frames - f);
            std::memcpy(values.data(), bytes.data() + f * frame, n * frame);
            pcm.push(std::span<const S>(values.data(), n * pcm.channels));
        }
    } catch (...) {
        shared.poisoned = true;
    }
}

// The data callback of a stream of `S` values, and its error callback.
template <class S>
platform::audio::Callbacks listen(const std::shared_ptr<Shared>& shared) {
    return {
        .data = [s = shared.get()](std::span<const std::byte> bytes) { feed<S>(*s, bytes); },
        .error = [s = shared.get()] { s->disconnected = true; },
    };
}

std::optional<platform::audio::Callbacks> callbacks_for(SampleType type,
                                                        const std::shared_ptr<Shared>& shared) {
    switch (type) {
        case SampleType::I16:
            return listen<std::int16_t>(shared);
        case SampleType::I32:
            return listen<std::int32_t>(shared);
        case SampleType::U16:
            return listen<std::uint16_t>(shared);
        case SampleType::F32:
            return listen<float>(shared);
        case SampleType::F64:
            return listen<double>(shared);
        default:
            return std::nullopt;
    }
}

void run(std::shared_ptr<platform::audio::Host> host, std::chrono::seconds limit,
         Receiver<Unit> stop, Sender<Item> events) {
    auto fail = [&](const char* message, std::string cause = {}) {
        events.send(Failure{message, std::move(cause)});
    };
    std::unique_ptr<platform::audio::Device> device = host->default_input();
    if (!device) return fail(texts::kNoDevice);
    const std::optional<platform::audio::Config> config = device->default_config();
    if (!config) return fail(texts::kNoConfig);
    // The sample format is looked at first: the system names no rate for a device whose
    // samples it cannot read.
    if (!callbacks_for(config->type, nullptr)) return fail(texts::kFormat);
    if (config->rate == 0 || config->channels == 0) return fail(texts::kNoConfig);

    // Kept alive by the stream's callbacks until the stream is gone, and by this thread.
    auto shared = std::make_shared<Shared>();
    shared->pcm = Pcm::make(config->channels, config->rate);
    std::unique_ptr<platform::audio::Stream> stream =
        device->build(*config, *callbacks_for(config->type, shared));
    if (!stream) return fail(texts::kBuild);
    if (!stream->start()) return fail(texts::kStart);
    if (!events.send(Event{Started{}})) return;

    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        if (shared->disconnected) break;
        const auto elapsed = std::chrono::steady_clock::now() - began;
        if (std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= limit) break;
        std::optional<Unit> message;
        const Wait waited = stop.recv_for(kStopCheck, message);
        if (waited == Wait::Item) break;
        if (waited == Wait::Closed) return;  // the stream goes with this frame
    }
    stream.reset();  // no callback runs after this
    // A device that went away spoils the recording, even when a stop came too.
    if (shared->disconnected) return fail(texts::kDisconnected);

    std::variant<Done, Failure> outcome = [&]() -> std::variant<Done, Failure> {
        std::lock_guard lock(shared->m);
        if (shared->poisoned) return Failure{texts::kUnreadable, {}};
        return finish(shared->pcm);
    }();
    if (auto* done = std::get_if<Done>(&outcome))
        events.send(Event{std::move(*done)});
    else
        events.send(std::get<Failure>(std::move(outcome)));
}

}  // namespace

Pcm Pcm::make(std::size_t channels, std::uint32_t rate) {
    Pcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    pcm.target = std::min(rate, kMaxRate);
    pcm.samples.reserve(pcm.cap());
    return pcm;
}

std::variant<Done, Failure> finish(const Pcm& pcm) {
    const auto& samples = pcm.samples;
    if (std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }))
        return Failure{texts::kSilent, {}};
    Done done;
    done.wav = platform::audio::wav(samples, pcm.target);
    const std::size_t n = samples.size();
    done.seconds = static_cast<std::uint32_t>(n / pcm.target + (n % pcm.target != 0 ? 1 : 0));
    return done;
}

Capture start(std::shared_ptr<platform::audio::Host> host, std::chrono::seconds limit) {
    auto [stop_sender, stop_receiver] = channel<Unit>(0);
    auto [event_sender, event_receiver] = channel<Item>(2);
    std::thread(run, std::move(host), limit, std::move(stop_receiver), std::move(event_sender))
        .detach();
    return {std::move(stop_sender), std::move(event_receiver)};
}

Capture start() { return start(platform::audio::system_host()); }

}  // namespace voice::capture
