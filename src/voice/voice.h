#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "ui/task.h"
#include "voice/capture/capture.h"

// The dictation state of a pane's composer. Replacing the value drops the old one, and dropping
// is how dictation stops: a recording's stop channel and event task go, a transcription's task is
// cancelled, so whatever they would still report is lost.
namespace voice {

struct Idle {};

struct Recording {
    // The capture's stop channel: dropping it ends the capture thread at its next check.
    capture::Sender<capture::Unit> stop;
    ui::Task<void> task;   // the capture event task
    bool started = false;  // the capture reported that the microphone runs
};

struct Transcribing {
    ui::Task<void> task;
};

struct Failed {
    std::string message;
};

struct Voice {
    std::variant<Idle, Recording, Transcribing, Failed> now;

    // Recording or transcribing.
    bool busy() const {
        return std::holds_alternative<Recording>(now) || std::holds_alternative<Transcribing>(now);
    }
    bool idle() const { return std::holds_alternative<Idle>(now); }
    // Back to idle: whatever ran stops.
    void stop() { now = Idle{}; }
};

}  // namespace voice
