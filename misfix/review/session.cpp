/*
 * Runs the key loop of the review and turns keys into choices. The ReviewSession carries
 * everything between the functions: `choices` is the record, while `state` and `at` follow from it
 * and must be brought up to date whenever it changes, as choose and undo do. walk reads a key,
 * acts on it and redraws; typing a replacement, answering a question and confirming a quit read
 * keys in loops of their own and pass an interrupt back up to walk. review() sets the session up
 * and puts the terminal in its keys mode around walk.
 */
#include "misfix/review/session.h"

#include <algorithm>

#include "common/platform.h"
#include "misfix/engine/corrections.h"
#include "misfix/engine/display.h"
#include "misfix/engine/messages.h"
#include "misfix/review/screen.h"
#include "misfix/review/terminal.h"
#include "tool/messages.h"
#include "unicode/case.h"

namespace misfix {

namespace {

void start_session(ReviewSession& s, const ReviewInput& in) {
  // The session keeps a pointer to `in`, so the caller's ReviewInput must outlive it.
  s.in = &in;
  s.m = in.misspellings;
  const Misspellings& m = *s.m;
  s.state = replay(m, {});
  s.word_rank.assign(m.words.size(), 0);
  s.occurrences_of.assign(m.words.size(), 0);
  s.occurrence_rank.assign(m.occurrences.size(), 0);
  for (std::size_t i = 0; i < m.occurrences.size(); ++i) {
    std::uint32_t w = m.occurrences[i].word;
    // Rank 0 marks a word not met yet, so ranks start at 1. Occurrences of words 4, 2, 4 give word
    // 4 rank 1 and word 2 rank 2, and the occurrences rank 1, 1, 2 within their words.
    if (s.word_rank[w] == 0) s.word_rank[w] = ++s.words_seen;
    s.occurrence_rank[i] = ++s.occurrences_of[w];
  }
  s.suggestions.assign(m.words.size(), {});
  s.suggested.assign(m.words.size(), false);
  s.at = next_undecided(m, s.state);
}

enum class Edit { kDone, kCancelled, kInterrupted };

// Reads a replacement at the bottom line, starting from `text` with the
// cursor at its end.  Enter takes it; Escape or an empty one cancels.
Edit edit_line(ReviewSession& s, std::string_view prompt, std::string& text) {
  std::size_t cursor = text.size();
  bool utf8 = s.in->utf8;
  // In UTF-8 the bytes 0x80 to 0xBF continue a character: "é" is C3 A9, and A9 & C0 is 80. The
  // bounds test lets callers ask about the end of the text.
  auto continuation = [&](std::size_t i) {
    return utf8 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  auto bottom = [&]() {
    std::string b(prompt);
    b += safe_text(text, utf8);
    b += kClearToEnd;
    b += "\r";
    // The line is written whole, then the cursor goes back to the first column and right by cells,
    // not bytes: a prompt of 10 cells and the cursor after "ab" move it 12. A move of 0 is left
    // out because terminals take it as 1.
    std::size_t to = shown_width(prompt, utf8) + shown_width(text.substr(0, cursor), utf8);
    if (to > 0) b += "\x1b[" + std::to_string(to) + "C";
    return b;
  };
  draw(s, bottom());
  for (;;) {
    Key k = read_key();
    switch (k.kind) {
      case KeyKind::kInterrupt: return Edit::kInterrupted;
      case KeyKind::kEscape: return Edit::kCancelled;
      case KeyKind::kEnter: return text.empty() ? Edit::kCancelled : Edit::kDone;
      case KeyKind::kRedraw: draw(s, bottom()); continue;
      case KeyKind::kByte:
        text.insert(text.begin() + std::ptrdiff_t(cursor), char(k.byte));
        ++cursor;
        break;
      case KeyKind::kBackspace:
        while (cursor > 0) {
          text.erase(--cursor, 1);
          if (!continuation(cursor)) break;
        }
        break;
      case KeyKind::kDelete:
        if (cursor < text.size()) {
          // Takes the continuation bytes along with the first one, so no part of a character stays
          // behind.
          std::size_t end = cursor + 1;
          while (continuation(end)) ++end;
          text.erase(cursor, end - cursor);
        }
        break;
      case KeyKind::kKillLine:
        // Only the text before the cursor goes; what follows it stays and moves to the start.
        text.erase(0, cursor);
        cursor = 0;
        break;
      case KeyKind::kLeft:
        while (cursor > 0 && continuation(--cursor)) {
        }
        break;
      case KeyKind::kRight:
        if (cursor < text.size())
          for (++cursor; continuation(cursor); ++cursor) {
          }
        break;
      case KeyKind::kHome: cursor = 0; break;
      case KeyKind::kEnd: cursor = text.size(); break;
      case KeyKind::kOther: continue;
    }
    // Repaints the bottom line alone; the whole screen is drawn only at the start and on kRedraw.
    show("\r" + bottom());
  }
}

void choose(ReviewSession& s, Choice c) {
  // Applied before the move below empties `c`. Afterwards `state` is again what replaying
  // `choices` would give.
  apply_choice(*s.m, s.state, c);
  s.choices.push_back(std::move(c));
  s.at = next_undecided(*s.m, s.state);
}

std::string describe(const ReviewSession& s, const Choice& c) {
  std::string word = named(s, c.at);
  switch (c.kind) {
    case ChoiceKind::kReplace: return word + " -> " + safe(s, c.text);
    case ChoiceKind::kReplaceAll: return "every " + word + " -> " + safe(s, c.text);
    case ChoiceKind::kLeave: return word + " left";
    case ChoiceKind::kLeaveAll: return "every " + word + " left";
    case ChoiceKind::kKeep: return word + " kept";
    case ChoiceKind::kAdd: return word + " added to the personal dictionary";
  }
  return {};
}

void undo(ReviewSession& s) {
  if (s.choices.empty()) {
    s.status = "Nothing to undo.";
    return;
  }
  // Described before pop_back, which destroys the choice.
  s.status = "Undone: " + describe(s, s.choices.back());
  s.choices.pop_back();
  // A choice does not record what it changed, and one may cover many occurrences, so the state is
  // rebuilt from the start without it. `at` then usually falls back to the occurrence just undone.
  s.state = replay(*s.m, s.choices);
  s.at = next_undecided(*s.m, s.state);
}

// True when the user confirms ending without saving.
bool confirm_quit(ReviewSession& s, bool* interrupted) {
  // With no choices there is nothing to lose, so the user is not asked.
  if (s.choices.empty()) return true;
  s.status = "End without saving " + plural(s.choices.size(), "choice", "choices") + "? (y/n)";
  for (;;) {
    draw(s);
    Key k = read_key();
    if (k.kind == KeyKind::kRedraw) continue;
    // An interrupt also returns true, so the caller has to look at *interrupted to tell it from a
    // plain yes.
    if (k.kind == KeyKind::kInterrupt) *interrupted = true;
    s.status.clear();
    return k.kind == KeyKind::kInterrupt || (k.kind == KeyKind::kByte && (k.byte == 'y' || k.byte == 'Y'));
  }
}

// The question to ask before `text` replaces the occurrence, or empty when
// the dictionaries hold every word of it: a hyphen split, or several words,
// are held only when every part is.
std::string question_for(const ReviewSession& s, const std::string& text) {
  std::vector<std::vector<std::string>> not_held;
  if (int e = words_not_held({text}, *s.in->dictionary, s.in->alternate, not_held))
    end_in_trouble(telvarn::plat_failure_text(e), e);
  // One text was asked about, so its words are in the first entry.
  return unheld_question(safe(s, text), not_held[0]);
}

// kNo and kCancelled differ in typed_choice: no goes back to the line with its text intact,
// cancelling drops the replacement.
enum class Answer { kYes, kNo, kCancelled, kInterrupted };

// Asks `question` at the bottom line: y takes the replacement, Escape
// cancels it, and any other key is no.
Answer ask(ReviewSession& s, std::string_view question) {
  for (;;) {
    draw(s, question);
    Key k = read_key();
    switch (k.kind) {
      case KeyKind::kRedraw: continue;
      case KeyKind::kInterrupt: return Answer::kInterrupted;
      case KeyKind::kEscape: return Answer::kCancelled;
      case KeyKind::kByte:
        if (k.byte == 'y' || k.byte == 'Y') return Answer::kYes;
        return Answer::kNo;
      default: return Answer::kNo;
    }
  }
}

// A typed replacement for the occurrence shown, or for all that remain of
// its word.  One that the dictionaries lack is applied only once the user
// says so; no goes back to editing it.
Edit typed_choice(ReviewSession& s, bool every) {
  std::string word = named(s, s.at);
  std::string prompt = every ? "Replace every remaining " + word + " with: "
                             : "Replace " + word + " with: ";
  // Declared outside the loop so that after a no the line opens again with what was typed.
  std::string text;
  for (;;) {
    Edit e = edit_line(s, prompt, text);
    if (e == Edit::kCancelled) s.status = "Cancelled.";
    if (e != Edit::kDone) return e;
    std::string question = question_for(s, text);
    Answer a = question.empty() ? Answer::kYes : ask(s, question);
    if (a == Answer::kInterrupted) return Edit::kInterrupted;
    if (a == Answer::kCancelled) {
      s.status = "Cancelled.";
      return Edit::kCancelled;
    }
    if (a == Answer::kYes) break;
  }
  choose(s, typed_replacement(every ? ChoiceKind::kReplaceAll : ChoiceKind::kReplace, s.at,
                              std::move(text)));
  return Edit::kDone;
}

ReviewEnd walk(ReviewSession& s) {
  draw(s);
  for (;;) {
    Key k = read_key();
    if (k.kind == KeyKind::kInterrupt) return ReviewEnd::kInterrupted;
    if (s.help) {
      // The key that closes the help does nothing else: "x" there does not save. A redraw keeps
      // the help open.
      s.help = k.kind == KeyKind::kRedraw;
      draw(s);
      continue;
    }
    if (k.kind != KeyKind::kByte) {
      if (k.kind == KeyKind::kRedraw) draw(s);
      continue;
    }
    // Once all is decided, `at` is one past the last occurrence. The keys that need no occurrence
    // are tested before `done`, and those that index by `at` come after it.
    bool done = s.at == s.m->occurrences.size();
    unsigned char c = k.byte;
    // A message therefore lasts until the next byte key is pressed.
    s.status.clear();
    if (c == 'x') return ReviewEnd::kSave;
    if (c == 'q') {
      bool interrupted = false;
      if (confirm_quit(s, &interrupted))
        return interrupted ? ReviewEnd::kInterrupted : ReviewEnd::kQuit;
    } else if (c == 'u') {
      undo(s);
    } else if (c == '?') {
      s.help = true;
    } else if (done) {
      s.status = "Every misspelling is reviewed: x saves, u undoes, q ends without saving.";
    } else if (c >= '1' && c <= '9') {
      const auto& sug = suggestions_at(s, s.at);
      std::size_t shown = shown_suggestions(s, s.at);
      // "3" gives index 2, which is valid when at least 3 suggestions are shown; one hidden for
      // lack of height cannot be chosen.
      std::size_t n = std::size_t(c - '1');
      // The same casing as the screen applies, so what is written is what was shown.
      if (n < shown)
        choose(s, {ChoiceKind::kReplace, s.at, with_case_of(written_at(s, s.at), sug[n])});
      else
        s.status = shown == 0 ? "No suggestions: r types a replacement."
                              : "Only " + plural(shown, "suggestion", "suggestions") + " shown.";
    } else if (c == 'r' || c == 'R') {
      // A cancelled replacement falls through to the redraw, which shows its status.
      if (typed_choice(s, c == 'R') == Edit::kInterrupted) return ReviewEnd::kInterrupted;
    } else if (c == 'i') {
      choose(s, {ChoiceKind::kLeave, s.at, {}});
    } else if (c == 'I') {
      choose(s, {ChoiceKind::kLeaveAll, s.at, {}});
    } else if (c == 'k') {
      choose(s, {ChoiceKind::kKeep, s.at, {}});
    } else if (c == 'a') {
      if (s.in->personal) choose(s, {ChoiceKind::kAdd, s.at, {}});
      else s.status = "No personal dictionary in this run: k keeps the word in the list.";
    } else {
      s.status = "No such key; ? lists the keys.";
    }
    draw(s);
  }
}

}  // namespace

ReviewEnd review(const ReviewInput& in, ReviewState& state) {
  ReviewSession s;
  start_session(s, in);
  if (int e = telvarn::plat_terminal_begin()) {
    telvarn::write_message(telvarn::failure_text("terminal", e));
    telvarn::exit_in_trouble();
  }
  // walk returns here for all three ends, so the terminal gets its own mode back whether the user
  // saved, quit or interrupted.
  ReviewEnd end = walk(s);
  show("\r\n");
  telvarn::plat_terminal_end();
  state = std::move(s.state);
  return end;
}

}  // namespace misfix
