#pragma once

#include <string>

#include "api/client.h"
#include "ui/context.h"
#include "ui/task.h"
#include "voice/capture/capture.h"

class Velmora;

namespace ui {
class Window;
}

// Dictating into a pane's composer: the dictate and Done buttons, the task that follows the
// running capture, and the transcription of the recording.
namespace voice {

// The dictate button: records the default microphone into `pane.voice`, unless the pane has
// no client or no composer destination, is dictating already, or the other pane of its split
// is recording (then the note says so).
void dictate(Velmora& pane, ui::Window& window, ui::Context<Velmora>& cx);
// The Done button: asks the capture to finish, once its microphone runs.
void finish_dictation(Velmora& pane);
// One item of the running capture's events; whether its task reads on.
bool apply_capture(Velmora& pane, capture::Item item, ui::Context<Velmora>& cx);
// Has the service transcribe `recording` for `agent`; the text goes into the composer at the
// caret while it still holds `snapshot`, else at its end.
ui::Task<void> transcribe(api::Client client, std::string agent, capture::Done recording,
                          std::string snapshot, ui::Context<Velmora>& cx);

}  // namespace voice
