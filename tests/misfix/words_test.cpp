// misfix's words end to end: accented and long words checked, reported,
// replaced and kept whole, the lists they go into ready for dictupdate, and
// every ASCII word of at most 16 letters given exactly the answers it had
// when misfix took the checker's words.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using Files = std::map<std::string, std::string>;

// Each run works in the directory of `dir`, so names such as doc.txt and FIXES in `args` are
// relative to it and nothing is shared between two TempDirs. A caller passes `options` only when
// the run needs its own environment, as the --add runs do.
harness::Run misfix(const harness::TempDir& dir, const std::vector<std::string>& args,
                    const harness::Options& options = {}) {
  return harness::run(MISFIX_EXE, args, dir.path, options);
}

// SOURCE_DIR comes from the build. The shipped dictionary and the sample letter are read from that
// tree and copied into a TempDir, so a run never works on the committed files themselves.
const std::string kSource = SOURCE_DIR;

// The default dictionary and its word data, in the run's directory.
void put_default_dictionary(const harness::TempDir& dir) {
  // The names must stay as they are: the tests pass no dictionary on the command line, so misfix
  // has to find it by name in its working directory.
  harness::write_file(dir / "TELVARN.LIS", harness::read_file(kSource + "/data/TELVARN.LIS"));
  harness::write_file(dir / "TELVARN.FRQ", harness::read_file(kSource + "/data/TELVARN.FRQ"));
}

// In byte order: "café" (c a f 0xC3 ...) after "cafe", before "calf".
const std::string kAccented = harness::word_list(
    {"ca", "caf", "cafe", "caf\xc3\xa9", "calf", "cr\xc3\xa8me", "don't", "na", "the", "ve"});

// ---- what was seen -----------------------------------------------------------

// Each line of what a user saw, as the run that showed it: an accented
// word is checked whole, never as the ASCII letters around its accent; a
// long correct word is never flagged, in whole or in part.
TEST(WhatWasSeen, AccentedAndLongWordsAreCheckedWhole) {
  struct Case {
    const char* name;
    std::string dictionary;  // empty: the default one
    std::string document;
    std::vector<std::string> args;
    std::string out;
    // In this table the status follows the output: 1 where an occurrence is reported, 0 where
    // `out` is empty.
    int status;
  };
  // Columns and offsets count bytes, not characters. In "the café naïve" the é takes columns 8 and
  // 9, so naïve begins at 11; the typographic apostrophe takes three bytes, which puts don’tt at
  // 14. A literal is split after "\xff" because a hex escape would otherwise swallow the c, a and
  // f that follow it. In the invalid UTF-8 case the last caf, cut off by \xe9, goes unreported
  // only because kAccented holds caf.
  const Case cases[] = {
      {"cafe checked as caf, naive as ve",
       harness::word_list({"ca", "caf", "cafe", "calf", "na", "the", "ve"}),
       "the caf\xc3\xa9 na\xc3\xafve\n",
       {"-l", "-n0", "doc.txt"}, "doc.txt:1:5: caf\xc3\xa9:\ndoc.txt:1:11: na\xc3\xafve:\n", 1},
      {"the word checked is the whole folded word", kAccented, "CAF\xc3\x89S\n",
       {"--json", "-n0", "doc.txt"},
       "{\"file\":\"doc.txt\",\"line\":1,\"column\":1,\"offset\":0,\"length\":6,"
       "\"word\":\"CAF\xc3\x89S\",\"checked\":\"caf\xc3\xa9s\",\"suggestions\":[]}\n",
       1},
      {"an accented entry matches in any case and form", kAccented,
       "Caf\xc3\xa9 CAF\xc3\x89 cafe\xcc\x81 Cr\xc3\xa8me\n", {"-l", "doc.txt"}, "", 0},
      {"the typographic apostrophe inside a word", kAccented,
       "Don\xe2\x80\x99t, the don\xe2\x80\x99tt\n", {"-l", "-n0", "doc.txt"},
       "doc.txt:1:14: don\xe2\x80\x99tt:\n", 1},
      {"invalid UTF-8 around a word", kAccented, "\xff" "caf\xc3\xa9z\xfe caf\xe9\n",
       {"--json", "-n0", "doc.txt"},
       "{\"file\":\"doc.txt\",\"line\":1,\"column\":2,\"offset\":1,\"length\":6,"
       "\"word\":\"caf\xc3\xa9z\",\"checked\":\"caf\xc3\xa9z\",\"suggestions\":[]}\n",
       1},
      {"uncharacteristically gave lly at column 22", "",
       "An uncharacteristically straightforward, counterrevolutionaries' "
       "misunderstandings.\r\n",
       {"-l", "doc.txt"}, "", 0},
      {"a long misspelling is one occurrence, suggested whole", "",
       "An uncharacteristicaly long word.\r\n", {"-l", "-n1", "doc.txt"},
       "doc.txt:1:4: uncharacteristicaly: uncharacteristically\n", 1},
      {"accented words of the default dictionary", "",
       "The fianc\xc3\xa9 ordered a caf\xc3\xa9 and a crepe; clich\xc3\xa9s.\r\n",
       {"-l", "doc.txt"}, "", 0},
  };
  // The table gives -n0 where only the finding matters: the suggestions are then empty, and the
  // expected text does not hang on how they are ranked.
  for (const Case& c : cases) {
    harness::TempDir dir;
    // A case with its own list gets no TELVARN.FRQ. The empty standard error expected below
    // therefore also shows that misfix runs without that file and does not complain.
    if (c.dictionary.empty()) put_default_dictionary(dir);
    else harness::write_file(dir / "TELVARN.LIS", c.dictionary);
    harness::write_file(dir / "doc.txt", c.document);
    auto r = misfix(dir, c.args);
    EXPECT_EQ(harness::visible(r.out), harness::visible(c.out)) << c.name;
    // This holds for the document with invalid UTF-8 too: stray bytes bound the words around them
    // and cause no warning.
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// A fix list's WRONG is a word in misfix's rule: "caf calf" replaces the
// word caf, never the letters of café; an accented WRONG replaces every
// form of its word, each in its case; no byte of a word is changed unless
// the whole word is replaced, and bytes of no character stay as they were.
TEST(WhatWasSeen, AFixReplacesWholeWordsOnly) {
  // `out` is only the first line of what is printed; the line about doc.MIS is worked out from
  // `list`. `list` is the text of doc.MIS before its Ctrl-Z, and it is empty when no word is kept.
  struct Case {
    const char* name;
    std::string fixes;
    std::string document;
    std::string fixed;
    std::string out;
    std::string list;
  };
  // The count of occurrences and the count of words differ: Caf and CAF are 2 occurrences of 1
  // word. The replacement takes its case from each occurrence, so one line of FIXES turns CAFÉS
  // into CRÈMES and Cafés into Crèmes, and the form with a combining accent gives crèmes. A line
  // with no second word, as in the third case, replaces nothing and puts its folded word on the
  // list.
  const Case cases[] = {
      {"caf calf never touches cafe", "caf calf\n", "Caf caf\xc3\xa9 caf\xc3\xa9s CAF\n",
       "Calf caf\xc3\xa9 caf\xc3\xa9s CALF\n", "doc.txt: replaced 2 occurrences of 1 word\n", ""},
      {"CAFE and Cafe replaced in case", "caf\xc3\xa9s cr\xc3\xa8mes\n",
       "CAF\xc3\x89S Caf\xc3\xa9s cafe\xcc\x81s\n",
       "CR\xc3\x88MES Cr\xc3\xa8mes cr\xc3\xa8mes\n", "doc.txt: replaced 3 occurrences of 1 word\n",
       ""},
      {"an accented WRONG in any case", "CAF\xc3\x89S\n", "the caf\xc3\xa9s\n",
       "the caf\xc3\xa9s\n", "doc.txt: replaced 0 occurrences of 0 words\n",
       "caf\xc3\xa9s\r\n"},
      {"bytes of no character stay", "cafz calf\n", "\xff" "cafz\xfe" "cafz\xe9\n",
       "\xff" "calf\xfe" "calf\xe9\n", "doc.txt: replaced 2 occurrences of 1 word\n", ""},
      {"a long word replaced whole", "uncharacteristicaly uncharacteristically\n",
       "Uncharacteristicaly.\n", "Uncharacteristically.\n",
       "doc.txt: replaced 1 occurrence of 1 word\n", ""},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    // The wrong words must stay out of this list. A line of FIXES counts only for a word that
    // misfix finds misspelt in the document, so with caf in the dictionary "caf calf" would be
    // passed over and the first case would replace nothing.
    harness::write_file(dir / "TELVARN.LIS",
                        harness::word_list({"caf\xc3\xa9", "calf", "cr\xc3\xa8mes", "the",
                                            "uncharacteristically"}));
    harness::write_file(dir / "doc.txt", c.document);
    harness::write_file(dir / "FIXES", c.fixes);
    auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
    // One or none is enough because no case keeps more than one word. A case that keeps two needs
    // a real count here.
    std::size_t kept = c.list.empty() ? 0 : 1;
    EXPECT_EQ(harness::visible(r.out),
              harness::visible(c.out + "doc.MIS: " + std::to_string(kept) +
                               (kept == 1 ? " word" : " words") + " kept\n"))
        << c.name;
    EXPECT_EQ(harness::visible(harness::read_file(dir / "doc.txt")), harness::visible(c.fixed))
        << c.name;
    // doc.MIS is written even when nothing is kept, and then holds the Ctrl-Z alone.
    EXPECT_EQ(harness::read_file(dir / "doc.MIS"), c.list + "\x1a") << c.name;
  }
}

// ---- the lists ----------------------------------------------------------------

// The list that --fix writes holds the kept words folded, whole, in byte
// order, CR LF and a Ctrl-Z: dictupdate takes it into a dictionary that
// dictcheck then passes, and misfix then knows the words.
TEST(Lists, AKeptListIsReadyForDictupdate) {
  harness::TempDir dir;
  // Neither of these two words is among the three that are kept, so the dictionary must hold
  // exactly 2 + 3 = 5 words after the update.
  const std::string dictionary = harness::word_list({"and", "the"});
  harness::write_file(dir / "TELVARN.LIS", dictionary);
  // At 45 letters this is far beyond 16, so a cut at any step from the fix list to the updated
  // dictionary would show in the comparisons below.
  const std::string long_word = "Pneumonoultramicroscopicsilicovolcanoconiosis";
  const std::string document = "The Caf\xc3\xa9 and the NA\xc3\x8fVE " + long_word + "\r\n";
  harness::write_file(dir / "doc.txt", document);
  // Each line holds one word and so keeps it. The capitals of NAÏVE and of the long word test that
  // the list is written folded, whatever the case in FIXES.
  harness::write_file(dir / "FIXES", "caf\xc3\xa9\nNA\xc3\x8fVE\n" + long_word + "\n");
  auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
  EXPECT_EQ(r.out, "doc.txt: replaced 0 occurrences of 0 words\ndoc.MIS: 3 words kept\n");
  EXPECT_EQ(r.err, "");
  // The status is 0 although three misspellings stay in the text: a word that FIXES says to keep
  // counts as dealt with.
  EXPECT_EQ(r.status, 0);
  const std::string list = harness::word_list(
      {"caf\xc3\xa9", "na\xc3\xafve", "pneumonoultramicroscopicsilicovolcanoconiosis"});
  EXPECT_EQ(harness::visible(harness::read_file(dir / "doc.MIS")), harness::visible(list));

  // The order of the runs matters from here on. dictupdate merges the list, its first argument,
  // into the dictionary, its second, in place; dictcheck and the last misfix run then read that
  // changed TELVARN.LIS.
  auto update = harness::run(std::string(BUILD_BIN_DIR) + "/dictupdate", {"doc.MIS", "TELVARN.LIS"},
                             dir.path);
  EXPECT_EQ(update.status, 0) << update.out;
  auto check = harness::run(DICTCHECK_EXE, {"TELVARN.LIS"}, dir.path);
  EXPECT_EQ(check.out, "CHECKING  TELVARN.LIS\r\nDictionary contains 5 words.\r\n");
  EXPECT_EQ(check.status, 0);
  // The document is the same as before, so an empty report can come only from the three words
  // added to the dictionary.
  auto again = misfix(dir, {"-l", "doc.txt"});
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.status, 0);
  // With no replacement made, --fix must leave the document byte for byte as it was.
  EXPECT_EQ(harness::read_file(dir / "doc.txt"), document);
}

// The personal dictionary and -p lists are folded as the words are: an
// entry "Café" makes CAFÉ right, and --add writes the folded word whole.
TEST(Lists, FurtherListsAndAddTakeTheFoldedWord) {
  harness::TempDir dir;
  harness::write_file(dir / "TELVARN.LIS", harness::word_list({"the"}));
  // Written by hand and not by harness::word_list: capitals, bare LF line ends and no Ctrl-Z. A
  // list given with -p need not have the layout of a dictionary.
  harness::write_file(dir / "mine.lis", "Caf\xc3\xa9\nCounterrevolutionaries\n");
  harness::write_file(dir / "doc.txt", "The CAF\xc3\x89 counterrevolutionaries na\xc3\xafve\n");
  // --no-personal leaves mine.lis as the only further list, so the two words that pass must come
  // from it. The column is again in bytes: CAFÉ fills 5 to 9 and the 22 letters of the next word
  // 11 to 32, which puts naïve at 34.
  auto listed = misfix(dir, {"-l", "--no-personal", "-p", "mine.lis", "doc.txt"});
  EXPECT_EQ(listed.out, "doc.txt:1:34: na\xc3\xafve:\n");
  // Only data is made here. The telvarn directory below it, where PERSONAL.LIS is read further
  // down, is left for misfix to create.
  ASSERT_EQ(::mkdir((dir / "data").c_str(), 0700), 0);
  harness::Options home;
  // The personal dictionary is looked for under XDG_DATA_HOME. Pointing it into the TempDir keeps
  // --add from writing to the home of whoever runs the tests, so each run that uses the personal
  // dictionary must be given `home`.
  home.env = {"XDG_DATA_HOME=" + dir.path + "/data"};
  // The words are given out of order and with capitals, while the file must hold café before
  // naïve, so this covers both the folding and the sorting.
  auto added = misfix(dir, {"--add", "NA\xc3\x8fVE", "Caf\xc3\xa9"}, home);
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(harness::read_file(dir / "data/telvarn/PERSONAL.LIS"),
            harness::word_list({"caf\xc3\xa9", "na\xc3\xafve"}));
  // The byte \xe9 alone is no UTF-8 character. The argument is refused as a whole, and its leading
  // caf is not added in its place; the message shows the byte as an escape, so the output stays
  // plain ASCII.
  auto refused = misfix(dir, {"--add", "caf\xe9"}, home);
  EXPECT_EQ(refused.err, "misfix: 'caf\\xe9' is not a word; nothing added\n");
  EXPECT_EQ(refused.status, 2);
  // Both lists are needed for a clean result: mine.lis gives counterrevolutionaries, and the
  // personal dictionary gives naïve, reported in the first run.
  auto known = misfix(dir, {"-l", "-p", "mine.lis", "doc.txt"}, home);
  EXPECT_EQ(known.out, "");
  EXPECT_EQ(known.status, 0);
}

// ---- ASCII words as before ------------------------------------------------------

// What misfix printed and wrote, to the byte, for the sample letter and an
// ASCII document when it took the checker's words (the suggestions in the
// order of the costs as they are tuned now): high bytes that are no
// UTF-8, apostrophes of every kind, 16-letter words, a Ctrl-Z after a
// one-letter word (read past, as the checker does) and after a longer one
// (the end of the text).
const char kAsciiDocument[] =
    "Teh quick brwn fox\r\n"
    "Dogg's  rock'n'roll 'tis dogs' don''t RECIEVED\n"
    "abcdefghijklmnop abcdefghijklmn'o\r"
    "caf\x82 ok na\xefve seperate\r\n"
    "x\x1a still read zzq\r\n"
    "ab\x1a never read qqq\r\n";

const std::string kFixes =
    "recieved received\nseperate separate\ndefinately definitely\naccomodate accommodate\n"
    "Quennell\nuntill until\nteh the\nbrwn brown\nzzq\ndogg's dog's\n";

TEST(AsciiWords, TheAnswersOfBeforeToTheByte) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> args;
    std::string out;
  };
  // The size of the array counts the terminating NUL, which is no part of the document, hence the
  // 1 taken off.
  const std::string doc(kAsciiDocument, sizeof kAsciiDocument - 1);
  const Case cases[] = {
      {"the letter, -l", harness::read_file(kSource + "/sample/LETTER.TXT"),
       {"-l", "-n3", "doc.txt"},
       "doc.txt:3:53: recieved: received, relieved\n"
       "doc.txt:8:15: seperate: separate, separated, separates\n"
       "doc.txt:10:67: definately: definitely\n"
       "doc.txt:14:19: accomodate: accommodate, accommodated, accommodates\n"
       "doc.txt:18:6: Quennell: Quell\n"
       "doc.txt:20:17: untill: until\n"},
      {"the letter, --json", harness::read_file(kSource + "/sample/LETTER.TXT"),
       {"--json", "-n3", "doc.txt"},
       "{\"file\":\"doc.txt\",\"line\":3,\"column\":53,\"offset\":74,\"length\":8,\"word\":"
       "\"recieved\",\"checked\":\"recieved\",\"suggestions\":[\"received\",\"relieved\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":8,\"column\":15,\"offset\":301,\"length\":8,\"word\":"
       "\"seperate\",\"checked\":\"seperate\",\"suggestions\":[\"separate\",\"separated\","
       "\"separates\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":10,\"column\":67,\"offset\":503,\"length\":10,\"word\":"
       "\"definately\",\"checked\":\"definately\",\"suggestions\":[\"definitely\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":14,\"column\":19,\"offset\":650,\"length\":10,\"word\":"
       "\"accomodate\",\"checked\":\"accomodate\",\"suggestions\":[\"accommodate\","
       "\"accommodated\",\"accommodates\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":18,\"column\":6,\"offset\":808,\"length\":8,\"word\":"
       "\"Quennell\",\"checked\":\"quennell\",\"suggestions\":[\"Quell\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":20,\"column\":17,\"offset\":971,\"length\":6,\"word\":"
       "\"untill\",\"checked\":\"untill\",\"suggestions\":[\"until\"]}\n"},
      {"an ASCII document, -l", doc, {"-l", "-n3", "doc.txt"},
       "doc.txt:1:1: Teh: The, Teeth, Ten\n"
       "doc.txt:1:11: brwn: brown, brawn, bran\n"
       "doc.txt:2:1: Dogg's: Dog's, Doggy's, Dig's\n"
       "doc.txt:2:9: rock'n'roll:\n"
       "doc.txt:2:22: tis: its, ties, this\n"
       "doc.txt:2:39: RECIEVED: RECEIVED, RELIEVED\n"
       "doc.txt:3:1: abcdefghijklmnop:\n"
       "doc.txt:3:18: abcdefghijklmn'o:\n"
       "doc.txt:4:1: caf: calf, car, cat\n"
       "doc.txt:4:12: ve: vet, vie, vex\n"
       "doc.txt:4:15: seperate: separate, separated, separates\n"
       "doc.txt:5:15: zzq: zn, zr, zap\n"},
      {"an ASCII document, --json", doc, {"--json", "-n3", "doc.txt"},
       "{\"file\":\"doc.txt\",\"line\":1,\"column\":1,\"offset\":0,\"length\":3,\"word\":\"Teh\","
       "\"checked\":\"teh\",\"suggestions\":[\"The\",\"Teeth\",\"Ten\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":1,\"column\":11,\"offset\":10,\"length\":4,\"word\":"
       "\"brwn\",\"checked\":\"brwn\",\"suggestions\":[\"brown\",\"brawn\",\"bran\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":2,\"column\":1,\"offset\":20,\"length\":6,\"word\":"
       "\"Dogg's\",\"checked\":\"dogg's\",\"suggestions\":[\"Dog's\",\"Doggy's\",\"Dig's\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":2,\"column\":9,\"offset\":28,\"length\":11,\"word\":"
       "\"rock'n'roll\",\"checked\":\"rock'n'roll\",\"suggestions\":[]}\n"
       "{\"file\":\"doc.txt\",\"line\":2,\"column\":22,\"offset\":41,\"length\":3,\"word\":"
       "\"tis\",\"checked\":\"tis\",\"suggestions\":[\"its\",\"ties\",\"this\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":2,\"column\":39,\"offset\":58,\"length\":8,\"word\":"
       "\"RECIEVED\",\"checked\":\"recieved\",\"suggestions\":[\"RECEIVED\",\"RELIEVED\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":3,\"column\":1,\"offset\":67,\"length\":16,\"word\":"
       "\"abcdefghijklmnop\",\"checked\":\"abcdefghijklmnop\",\"suggestions\":[]}\n"
       "{\"file\":\"doc.txt\",\"line\":3,\"column\":18,\"offset\":84,\"length\":16,\"word\":"
       "\"abcdefghijklmn'o\",\"checked\":\"abcdefghijklmn'o\",\"suggestions\":[]}\n"
       "{\"file\":\"doc.txt\",\"line\":4,\"column\":1,\"offset\":101,\"length\":3,\"word\":"
       "\"caf\",\"checked\":\"caf\",\"suggestions\":[\"calf\",\"car\",\"cat\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":4,\"column\":12,\"offset\":112,\"length\":2,\"word\":"
       "\"ve\",\"checked\":\"ve\",\"suggestions\":[\"vet\",\"vie\",\"vex\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":4,\"column\":15,\"offset\":115,\"length\":8,\"word\":"
       "\"seperate\",\"checked\":\"seperate\",\"suggestions\":[\"separate\",\"separated\","
       "\"separates\"]}\n"
       "{\"file\":\"doc.txt\",\"line\":5,\"column\":15,\"offset\":139,\"length\":3,\"word\":"
       "\"zzq\",\"checked\":\"zzq\",\"suggestions\":[\"zn\",\"zr\",\"zap\"]}\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    // The suggestions are drawn from the shipped word list, so a change to that data can alter the
    // expected lines here with no change to misfix.
    put_default_dictionary(dir);
    harness::write_file(dir / "doc.txt", c.document);
    auto r = misfix(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    // One status serves the whole table because both documents contain misspellings.
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

// --fix: the same summary, the same warnings, the same document and list.
TEST(AsciiWords, TheFixesOfBeforeToTheByte) {
  std::string letter = harness::read_file(kSource + "/sample/LETTER.TXT");
  std::string fixed_letter = letter;
  // The expected letter is built from the sample rather than written out. Each pair replaces the
  // first match only, which is right as long as each misspelling stands once in the letter; the
  // summary of 5 occurrences of 5 words rests on the same fact.
  for (auto [wrong, right] : std::vector<std::pair<std::string, std::string>>{
           {"recieved", "received"}, {"seperate", "separate"}, {"definately", "definitely"},
           {"accomodate", "accommodate"}, {"untill", "until"}}) {
    // The search starts afresh for each pair because replacements shift the text: accommodate is
    // one byte longer than accomodate, and until one shorter than untill.
    std::size_t at = fixed_letter.find(wrong);
    // If the sample letter loses one of these words the test stops here with its name; going on
    // would make replace throw for a position past the end.
    ASSERT_NE(at, std::string::npos) << wrong;
    fixed_letter.replace(at, wrong.size(), right);
  }
  struct Case {
    const char* name;
    std::string document, fixed, err, list;
    // 0 when FIXES settles every misspelling of the document, 1 when some are left over and named
    // in the "not in FIXES" warning.
    int status;
  };
  // Warnings about FIXES come in line order and show the word folded, so Quennell appears as
  // quennell. The words left over are in byte order instead: abcdefghijklmn'o comes before
  // abcdefghijklmnop because the apostrophe sorts below o. What follows the Ctrl-Z on the last
  // line is not checked, but it must still be in the rewritten document.
  const Case cases[] = {
      {"the letter", letter, fixed_letter,
       "misfix: FIXES:7: teh is not a misspelling of doc.txt; passed over\n"
       "misfix: FIXES:8: brwn is not a misspelling of doc.txt; passed over\n"
       "misfix: FIXES:9: zzq is not a misspelling of doc.txt; passed over\n"
       "misfix: FIXES:10: dogg's is not a misspelling of doc.txt; passed over\n",
       "quennell\r\n\x1a", 0},
      {"an ASCII document", std::string(kAsciiDocument, sizeof kAsciiDocument - 1),
       "The quick brown fox\r\n"
       "Dog's  rock'n'roll 'tis dogs' don''t RECEIVED\n"
       "abcdefghijklmnop abcdefghijklmn'o\rcaf\x82 ok na\xefve separate\r\n"
       "x\x1a still read zzq\r\n"
       "ab\x1a never read qqq\r\n",
       "misfix: FIXES:3: definately is not a misspelling of doc.txt; passed over\n"
       "misfix: FIXES:4: accomodate is not a misspelling of doc.txt; passed over\n"
       "misfix: FIXES:5: quennell is not a misspelling of doc.txt; passed over\n"
       "misfix: FIXES:6: untill is not a misspelling of doc.txt; passed over\n"
       "misfix: doc.txt: not in FIXES: abcdefghijklmn'o, abcdefghijklmnop, caf, rock'n'roll, "
       "tis, ve\n",
       "zzq\r\n\x1a", 1},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    put_default_dictionary(dir);
    harness::write_file(dir / "doc.txt", c.document);
    harness::write_file(dir / "FIXES", kFixes);
    auto r = misfix(dir, {"--fix", "FIXES", "doc.txt"});
    // Both cases share this text because each has five words to replace and one to keep: Quennell
    // in the letter, zzq in the other document. A new case with other counts would need its own
    // field.
    EXPECT_EQ(r.out, "doc.txt: replaced 5 occurrences of 5 words\ndoc.MIS: 1 word kept\n") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    // The whole directory is listed, so the test also fails if misfix leaves a temporary or backup
    // file behind, or alters the dictionary, its word data or FIXES.
    Files expected = {{"TELVARN.LIS", harness::read_file(kSource + "/data/TELVARN.LIS")},
                      {"TELVARN.FRQ", harness::read_file(kSource + "/data/TELVARN.FRQ")},
                      {"FIXES", kFixes},
                      {"doc.txt", c.fixed},
                      {"doc.MIS", c.list}};
    // Compared inside EXPECT_TRUE, so a failure prints the name of the case and not the contents
    // of the dictionary files.
    EXPECT_TRUE(harness::files_in(dir.path) == expected) << c.name;
  }
}

}  // namespace
