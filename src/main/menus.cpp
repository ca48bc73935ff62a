/*
 * Describes the menu bar as plain data: each entry pairs a label with an action value, and nothing
 * is handled here. Most entries carry the same commands that the key tables bind, so a command
 * behaves alike from either place. The editing entries from Undo to Select All carry the text
 * input's own actions instead, together with a system role.
 */
#include "main/menus.h"

#include "input/actions.h"
#include "main/actions.h"

using namespace velmora;
using ui::MenuItem;
using ui::SystemRole;

std::vector<ui::Menu> menus() {
    // Edit's Copy sends `input::Copy`, whereas the application's "cmd-c" binding sends
    // `CopySelection`; a change to one does not reach the other. Settings, Stop and the entries
    // that go to a page have no keystroke in the application's key table.
    return {
        {"Velmora",
         {
             MenuItem::item("Settings\u2026", OpenSettings{}),
             MenuItem::separator(),
             MenuItem::item("Quit Velmora", Quit{}),
         }},
        {"File",
         {
             MenuItem::item("New Thread", NewThread{}),
             MenuItem::item("Go to\u2026", Palette{}),
         }},
        {"Edit",
         {
             MenuItem::item("Undo", input::Undo{}, SystemRole::Undo),
             MenuItem::item("Redo", input::Redo{}, SystemRole::Redo),
             MenuItem::separator(),
             MenuItem::item("Cut", input::Cut{}, SystemRole::Cut),
             MenuItem::item("Copy", input::Copy{}, SystemRole::Copy),
             MenuItem::item("Paste", input::Paste{}, SystemRole::Paste),
             MenuItem::item("Select All", input::SelectAll{}, SystemRole::SelectAll),
             MenuItem::separator(),
             MenuItem::item("Find in Thread\u2026", FindInThread{}),
             MenuItem::item("Find Next", FindNext{}),
             MenuItem::item("Find Previous", FindPrevious{}),
         }},
        {"View",
         {
             MenuItem::item("Toggle Sidebar Labels", ToggleRailLabels{}),
             MenuItem::item("Toggle Split", ToggleSplit{}),
             MenuItem::item("Focus Other Chat", FocusPeer{}),
             MenuItem::item("Home", GoHome{}),
             MenuItem::item("Inbox", GoInbox{}),
             MenuItem::item("Threads", GoThreads{}),
             MenuItem::item("Memory", GoMemory{}),
             MenuItem::item("Routines", GoRoutines{}),
             MenuItem::separator(),
             MenuItem::item("Zoom In", ZoomIn{}),
             MenuItem::item("Zoom Out", ZoomOut{}),
             MenuItem::item("Actual Size", ResetZoom{}),
         }},
        {"Agent",
         {
             MenuItem::item("Stop", Stop{}),
         }},
    };
}
