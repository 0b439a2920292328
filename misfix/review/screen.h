// The review's screens, drawn whole each time to the terminal's size: an
// occurrence's head, its line between its neighbours with the occurrence in
// reverse video, its suggestions and the keys; the last screen, once every
// occurrence is decided; and the list of the keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "misfix/review/state.h"

namespace misfix {

// How many of the occurrence's suggestions are shown, and can be chosen by
// number: as many as the terminal's height leaves room for, at least one.
std::size_t shown_suggestions(ReviewSession& s, std::size_t i);

// The whole screen, ending with `bottom` (the prompt, or the line being
// typed) where the cursor stays.
std::string screen(ReviewSession& s, std::string_view bottom);

// The screen written to the terminal.
void draw(ReviewSession& s, std::string_view bottom = "> ");

// "1 word", "2 words".
std::string plural(std::size_t n, std::string_view one, std::string_view many);

// "1st", "2nd", "3rd", "4th", "11th", "21st", ...
std::string ordinal(std::size_t n);

}  // namespace misfix
