#pragma once

#include "ui/action.h"

// The application's commands. Each is a value without fields, named "velmora::" and its type,
// buildable by name from any JSON value.
namespace velmora {

UI_ACTION(velmora, Quit);
UI_ACTION(velmora, OpenSettings);
UI_ACTION(velmora, NewThread);
UI_ACTION(velmora, Palette);
UI_ACTION(velmora, ClosePalette);
UI_ACTION(velmora, FindInThread);
UI_ACTION(velmora, FindNext);
UI_ACTION(velmora, FindPrevious);
UI_ACTION(velmora, CopySelection);
UI_ACTION(velmora, ToggleRailLabels);
UI_ACTION(velmora, ToggleSplit);
UI_ACTION(velmora, FocusPeer);
UI_ACTION(velmora, GoHome);
UI_ACTION(velmora, GoInbox);
UI_ACTION(velmora, GoThreads);
UI_ACTION(velmora, GoMemory);
UI_ACTION(velmora, GoRoutines);
UI_ACTION(velmora, ZoomIn);
UI_ACTION(velmora, ZoomOut);
UI_ACTION(velmora, ResetZoom);
UI_ACTION(velmora, Stop);
UI_ACTION(velmora, Escape);
UI_ACTION(velmora, Agent1);
UI_ACTION(velmora, Agent2);
UI_ACTION(velmora, Agent3);
UI_ACTION(velmora, Agent4);
UI_ACTION(velmora, Agent5);
UI_ACTION(velmora, Agent6);
UI_ACTION(velmora, Agent7);
UI_ACTION(velmora, Agent8);
UI_ACTION(velmora, Agent9);

}  // namespace velmora
