#pragma once

// Character properties the text system asks of almost every character it shapes, answered from
// small tables: asking ICU maps its code and data, which text of letters, digits and punctuation
// never needs.
namespace ui {

// Whether a character may be drawn by a colour font, alone or as part of its cluster: the
// Extended_Pictographic characters, the regional indicators that make flags, the keycap mark.
bool may_be_colour(char32_t c);

// False for every character whose bidirectional class is neither right-to-left (R, AL), an Arabic
// number (AN) nor an explicit embedding, override or isolate; true leaves the question to ICU.
bool may_be_bidi(char32_t c);

}  // namespace ui
