// The update merge: walks the dictionary and the new-words list in step, in
// one forward pass, and writes the new dictionary through the rewriter.
//
// A listed word that the dictionary lacks is inserted at its place in byte
// order; a listed word that the dictionary holds is removed, with the line
// "Deleting word  " and the word.  Every other entry is kept.  When the list
// runs out, the rest of the dictionary is copied unchanged; when the
// dictionary runs out, the rest of the list is written.  An empty line on
// either side is no word and no end: it is passed over.
#pragma once

#include <cstddef>

#include "common/textfile.h"
#include "updater/rewriter.h"

namespace telvarn {

// The line of the first entry of the list that is not greater in byte order
// than the entry before it, counted from 1 with every line read, empty ones
// included; 0 when the entries ascend strictly.  The entries are the lines
// as the merge reads them: cut to their first 255 bytes, empty lines passed
// over, up to the Ctrl-Z.  Looks only at the bytes `list` holds in its
// buffer, from its next byte on, and consumes nothing: for a list held whole,
// before anything is written.  An unsorted list would put the merge out of
// step and the dictionary out of order.
std::size_t first_line_out_of_order(const TextFile& list);

// Writes every entry of the new dictionary but the end mark.  A failing
// step leaves its error pending and the merge returns at once; the caller
// then makes the rewrite's error check, which knows how to undo.
void update_merge(Rewriter& dictionary, TextFile& list);

}  // namespace telvarn
