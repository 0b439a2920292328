// misfix --lsp: the framing split anywhere, positions in UTF-16 units and
// UTF-8 bytes, the re-check of what edits touched against a check of the
// whole text, and the server end to end: diagnostics, code actions,
// commands, settings, cancellation and every error the protocol names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "misfix/lsp/document.h"
#include "misfix/lsp/framing.h"
#include "tests/support/harness.h"
#include "tests/support/lsp_frames.h"
#include "unicode/positions.h"

namespace {

using json = nlohmann::json;
using misfix::Units;

// ---- the framing ----------------------------------------------------------------

TEST(LspFraming, TakesMessagesSplitAtEveryByte) {
  // Three frames back to back. The middle one has its header in lower case, two spaces before the
  // number and a second header line. Its body is 10 bytes because the accented letter takes two,
  // so the length must count bytes and not characters. The last has an empty body, which must
  // still come out as a message.
  const std::string stream = misfix::framed("{\"a\":1}") +
                             "content-length:  10\r\nContent-Type: x\r\n\r\n{\"b\":\"\xc3\xa9\"}" +
                             misfix::framed("");
  const std::vector<std::string> bodies = {"{\"a\":1}", "{\"b\":\"\xc3\xa9\"}", ""};
  // The bound is inclusive, so the first and last rounds hand the reader an empty piece and then
  // the whole stream, or the other way round. Other cuts fall inside a header name, between CR and
  // LF, or inside the two-byte letter.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    misfix::FrameReader r;
    std::vector<std::string> got;
    std::string body;
    for (std::string_view piece : {std::string_view(stream).substr(0, cut),
                                   std::string_view(stream).substr(cut)}) {
      // One piece may complete several frames or none, so the reader is drained until it stops
      // giving messages before more bytes go in. What is left of a split frame has to stay in the
      // reader for the next piece.
      misfix::add_bytes(r, piece);
      while (misfix::next_frame(r, body) == misfix::Frame::kMessage) got.push_back(body);
    }
    EXPECT_EQ(got, bodies) << "cut at " << cut;
  }
  // A byte at a time.
  misfix::FrameReader r;
  // The same stream with the reader asked after every single byte, so each state of a half-read
  // header or body is met, not just one split per run.
  std::vector<std::string> got;
  std::string body;
  for (char c : stream) {
    misfix::add_bytes(r, std::string_view(&c, 1));
    while (misfix::next_frame(r, body) == misfix::Frame::kMessage) got.push_back(body);
  }
  EXPECT_EQ(got, bodies);
}

TEST(LspFraming, PassesOverAHeaderWithNoLength) {
  for (const char* header : {"Content-Type: x\r\n\r\n", "Content-Length: 1x\r\n\r\n",
                             "Content-Length:\r\n\r\n"}) {
    misfix::FrameReader r;
    misfix::add_bytes(r, std::string(header) + misfix::framed("{}"));
    std::string body;
    EXPECT_EQ(misfix::next_frame(r, body), misfix::Frame::kBadHeader) << header;
    EXPECT_EQ(misfix::next_frame(r, body), misfix::Frame::kMessage) << header;
    EXPECT_EQ(body, "{}");
  }
}

// Frames read a piece at a time, as a pipe gives them; the bytes the
// reader holds after each piece, at most.
std::vector<misfix::Frame> frames_of(const std::vector<std::string>& pieces, std::vector<std::string>* bodies,
                                     std::size_t* most_held) {
  misfix::FrameReader r;
  std::vector<misfix::Frame> got;
  std::string body;
  *most_held = 0;
  for (const std::string& piece : pieces) {
    misfix::add_bytes(r, piece);
    for (misfix::Frame f; (f = misfix::next_frame(r, body)) != misfix::Frame::kNeedMore;) {
      got.push_back(f);
      if (f == misfix::Frame::kMessage) bodies->push_back(body);
    }
    *most_held = std::max(*most_held, r.buffer.size() - r.start);
  }
  return got;
}

// A header as long as the longest taken is read; a byte more, or one that
// never ends, is one bad header, passed over to its end without being kept;
// a body longer than the longest taken is passed over byte for byte.  The
// next message is read in each case.
TEST(LspFraming, BoundsTheHeaderAndTheBody) {
  using misfix::Frame;
  const std::size_t piece = 1000;
  auto pieces_of = [&](const std::string& bytes) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < bytes.size(); i += piece) out.push_back(bytes.substr(i, piece));
    return out;
  };
  const std::string filler_line = "X-Filler: ";
  auto header_of = [&](std::size_t size) {  // Content-Length: 2, then filler to `size` bytes
    std::string h = "Content-Length: 2\r\n" + filler_line;
    h.resize(size, 'y');
    return h;
  };
  struct Case {
    const char* name;
    std::string stream;
    std::vector<Frame> frames;
    std::vector<std::string> bodies;
  };
  const std::string next = misfix::framed("{\"n\":1}");
  const Case cases[] = {
      {"the longest header", header_of(misfix::kLargestHeader) + "\r\n\r\n{}" + next,
       {Frame::kMessage, Frame::kMessage}, {"{}", "{\"n\":1}"}},
      {"a byte longer", header_of(misfix::kLargestHeader + 1) + "\r\n\r\n" + next,
       {Frame::kBadHeader, Frame::kMessage}, {"{\"n\":1}"}},
      {"a megabyte with no end", header_of(1 << 20) + "\r\n\r\n" + next,
       {Frame::kBadHeader, Frame::kMessage}, {"{\"n\":1}"}},
      {"the longest body", "Content-Length: " + std::to_string(misfix::kLargestBody) + "\r\n\r\n" +
           std::string(misfix::kLargestBody, ' ') + next,
       {Frame::kMessage, Frame::kMessage}, {std::string(misfix::kLargestBody, ' '), "{\"n\":1}"}},
      {"a byte longer", "Content-Length: " + std::to_string(misfix::kLargestBody + 1) + "\r\n\r\n" +
           std::string(misfix::kLargestBody + 1, '\n') + next,
       {Frame::kTooLarge, Frame::kMessage}, {"{\"n\":1}"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> bodies;
    std::size_t held = 0;
    EXPECT_EQ(frames_of(pieces_of(c.stream), &bodies, &held), c.frames) << c.name;
    EXPECT_EQ(bodies.size(), c.bodies.size()) << c.name;
    if (bodies == c.bodies) continue;
    ADD_FAILURE() << c.name << ": the bodies differ";
  }
  // What is passed over is never kept.
  for (const std::string& stream : {header_of(1 << 20), "Content-Length: 99999999999\r\n\r\n" +
                                                            std::string(1 << 20, 'x')}) {
    std::vector<std::string> bodies;
    std::size_t held = 0;
    frames_of(pieces_of(stream), &bodies, &held);
    EXPECT_LE(held, misfix::kLargestHeader + 2 * piece);
  }
  // A length past counting is a body too long, not a bad header.
  std::vector<std::string> bodies;
  std::size_t held = 0;
  EXPECT_EQ(frames_of({"Content-Length: 99999999999999999999999\r\n\r\n{}"}, &bodies, &held),
            std::vector<Frame>{Frame::kTooLarge});
}

// ---- positions ----------------------------------------------------------------------

// The count walked along a line equals the count from the line's start for
// every byte asked, in any units, whatever bytes the line holds (stray
// bytes, characters cut short, surrogate pairs' worth); asked in order,
// the walk passes each character once.
TEST(LspPositions, AWalkAlongALineCountsAsFromItsStart) {
  const std::string pieces[] = {"a", " ", "\xc3\xa9", "\xef\xbf\xbf", "\xf0\x90\x80\x80",
                                "\xf0\x9f\x98\x80", "\xff", "\xe2\x82", "\xf0\x90", "\x80",
                                "\xed\xa0\x80"};
  std::mt19937 random(32);
  for (int round = 0; round < 300; ++round) {
    std::string line;
    for (int i = int(random() % 60); i > 0; --i) line += pieces[random() % std::size(pieces)];
    for (Units units : {Units::kCharacters, Units::kUtf16, Units::kUtf8}) {
      misfix::UnitWalk walk;
      std::size_t at = 0;
      for (int ask = 0; ask < 30; ++ask) {
        // Mostly on, now and then back, now and then past the end.
        at = random() % 8 == 0 ? random() % (line.size() + 1) : at + random() % 6;
        std::size_t want = misfix::units_of(std::string_view(line).substr(0, at), units);
        ASSERT_EQ(misfix::units_before(line, at, units, walk), want)
            << harness::visible(line) << " at " << at << " units " << int(units);
      }
    }
  }
  // One pass over a line of many misspellings, however many are asked.
  std::string line;
  for (int i = 0; i < 5000; ++i) line += "\xf0\x9f\x98\x80 teh ";
  misfix::UnitWalk walk;
  for (std::size_t at = 0; at <= line.size(); at += 3) misfix::units_before(line, at, Units::kUtf16, walk);
  EXPECT_EQ(walk.stepped, misfix::units_of(line, Units::kCharacters));
}

// An emoji (two UTF-16 units, four bytes) and a combining mark (one unit,
// two bytes) before a word; a stray byte counts as one.
TEST(LspPositions, CountUtf16UnitsOrUtf8Bytes) {
  misfix::OpenDocument d;
  // Three line ends are mixed here: CR LF, a lone CR and a lone LF, so the lines start at bytes 0,
  // 5, 19 and 24. The literal is split after \xff because a hex escape takes every hex digit that
  // follows, and the c and a of catt are such digits.
  misfix::replace_text(d, "one\r\n\xf0\x9f\x98\x80 e\xcc\x81 catt\rlast\n\xff" "catt");
  struct Case {
    std::size_t byte;
    misfix::Position utf16, utf8;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}},    {5, {1, 0}, {1, 0}},    {9, {1, 2}, {1, 4}},
      {13, {1, 5}, {1, 8}},   {19, {2, 0}, {2, 0}},   {24, {3, 0}, {3, 0}},
      {25, {3, 1}, {3, 1}},   {29, {3, 5}, {3, 5}},
  };
  for (const Case& c : cases) {
    // Each case is tried in both directions, byte to position and back, so the two functions must
    // be inverses wherever a byte starts a character.
    for (auto [units, want] : {std::pair{Units::kUtf16, c.utf16}, std::pair{Units::kUtf8, c.utf8}}) {
      misfix::Position p = misfix::position_of(d, c.byte, units);
      EXPECT_EQ(p.line, want.line) << c.byte;
      EXPECT_EQ(p.character, want.character) << c.byte;
      EXPECT_EQ(misfix::byte_at(d, want, units), c.byte) << c.byte;
    }
  }
  // Inside a character: its start; past a line's end: the end; past the
  // last line: the text's end.
  EXPECT_EQ(misfix::byte_at(d, {1, 1}, Units::kUtf16), 5u);
  EXPECT_EQ(misfix::byte_at(d, {1, 2}, Units::kUtf8), 5u);
  // The end of a line is the byte before its line end: column 99 of "one" CR LF gives 3, not 5. An
  // edit with a column too large therefore cannot swallow the line break.
  EXPECT_EQ(misfix::byte_at(d, {0, 99}, Units::kUtf16), 3u);
  EXPECT_EQ(misfix::byte_at(d, {9, 0}, Units::kUtf16), d.text.size());
  // Counted in characters the emoji is one, the e is one and the combining mark is one more, which
  // makes 3. A mark is not merged with its letter.
  EXPECT_EQ(misfix::units_of("\xf0\x9f\x98\x80" "e\xcc\x81", Units::kCharacters), 3u);
}

TEST(LspDocument, AnEditTouchesItsParagraphOnly) {
  misfix::OpenDocument d;
  misfix::replace_text(d, "aa bb\ncc dd\n\nee ff\n  \ngg\n");
  // The findings are planted by hand and the dirty mark cleared, as if a check had just ended, so
  // that what is dirty afterwards comes from the edit below alone. The paragraphs are parted by an
  // empty line at byte 12 and by a line of two spaces at byte 19, which counts as blank too.
  d.dirty = false;
  d.findings = {{0, 2, "aa"}, {6, 2, "cc"}, {13, 2, "ee"}, {22, 2, "gg"}};
  misfix::edit_text(d, 16, 16, "x");  // "ee xff"
  EXPECT_TRUE(d.dirty);
  // The dirty range is in offsets of the new text: one byte put in at 16 makes 16 to 17. The
  // findings behind the edit are moved by the same one byte, so they stay usable without another
  // check.
  EXPECT_EQ(d.dirty_begin, 16u);
  EXPECT_EQ(d.dirty_end, 17u);
  std::size_t from = 0, to = 0;
  misfix::paragraph_around(d, d.dirty_begin, d.dirty_end, &from, &to);
  EXPECT_EQ(d.text.substr(from, to - from), "ee xff\n");
  ASSERT_EQ(d.findings.size(), 4u);
  EXPECT_EQ(d.findings[3].offset, 23u);  // moved along
  misfix::paragraph_around(d, 7, 7, &from, &to);
  EXPECT_EQ(d.text.substr(from, to - from), "aa bb\ncc dd\n");
  // A blank line touched: both paragraphs it parts, which an edit there
  // may join.
  misfix::paragraph_around(d, 20, 20, &from, &to);
  EXPECT_EQ(d.text.substr(from, to - from), "ee xff\n  \ngg\n");
  // An edit across a finding drops it.
  misfix::edit_text(d, 7, 10, "");
  EXPECT_EQ(d.findings.size(), 3u);
}

// ---- the server, end to end ------------------------------------------------------------

const std::string kDictionary = harness::word_list(
    {"a", "cat", "here", "it", "on", "received", "relieved", "sat", "the", "word"});

// The JSON library makes an object of a braced list when each element is a pair that starts with a
// string, and an array otherwise. The builders below lean on that rule, so a brace added or
// dropped changes the shape of the message without a compile error.
json request(int id, const std::string& method, json params = json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// A notification is a request without an id, and the protocol gives it no response. Tests see its
// effect through published diagnostics or through the response to a later request.
json notification(const std::string& method, json params = json::object()) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

json position(std::size_t line, std::size_t character) {
  return {{"line", line}, {"character", character}};
}

json range(std::size_t l0, std::size_t c0, std::size_t l1, std::size_t c1) {
  return {{"start", position(l0, c0)}, {"end", position(l1, c1)}};
}

// Opening sends version 1, so changes to the same document number theirs from 2.
json open(const std::string& uri, const std::string& text, const std::string& language = "plaintext") {
  return notification("textDocument/didOpen",
                      {{"textDocument",
                        {{"uri", uri}, {"languageId", language}, {"version", 1}, {"text", text}}}});
}

// Sends one ranged edit, with columns in the encoding agreed at initialize. The extra pair of
// braces around the change makes contentChanges an array holding one object.
json change(const std::string& uri, int version, json r, const std::string& text) {
  return notification("textDocument/didChange",
                      {{"textDocument", {{"uri", uri}, {"version", version}}},
                       {"contentChanges", {{{"range", std::move(r)}, {"text", text}}}}});
}

// Null options leave initializationOptions out of the message altogether, rather than sending it
// as null.
json initialize(int id = 1, json capabilities = json::object(), json options = nullptr) {
  json params = {{"capabilities", std::move(capabilities)}};
  if (!options.is_null()) params["initializationOptions"] = std::move(options);
  return request(id, "initialize", std::move(params));
}

using harness::frames;

struct Session {
  // The order matters: diagnostics carry no request id, so the tests place them by whether they
  // come before or after a given response.
  std::vector<json> messages;  // what the server sent, in order
  std::string err;
  int status = -1;
};

std::vector<json> parse_frames(const std::string& out) {
  misfix::FrameReader r;
  misfix::add_bytes(r, out);
  std::vector<json> messages;
  std::string body;
  while (misfix::next_frame(r, body) == misfix::Frame::kMessage)
    messages.push_back(json::parse(body));
  // Reading stops at the first thing that is not a whole message. The reader's start must then be
  // at the end of the output, so a cut-off frame or stray text on standard output fails the test
  // instead of being dropped.
  EXPECT_EQ(r.start, out.size()) << "bytes left after the last frame";
  return messages;
}

// The whole messages among the bytes read so far.
std::vector<json> parse_frames_so_far(const std::string& out) { return harness::whole_frames(out); }

Session serve_bytes(const harness::TempDir& dir, const std::string& input,
                    std::vector<std::string> args = {"--no-personal"}) {
  // The default arguments turn the personal dictionary off. A test that wants it passes an empty
  // list, and the data directory then lies inside the test's own directory, so no run touches the
  // dictionary of whoever runs the tests.
  args.insert(args.begin(), "--lsp");
  harness::Options options;
  options.input = input;
  options.env = {"XDG_DATA_HOME=" + dir.path + "/data"};
  auto r = harness::run(MISFIX_EXE, args, dir.path, options);
  return {parse_frames(r.out), r.err, r.status};
}

Session serve(const harness::TempDir& dir, const std::vector<json>& messages,
              std::vector<std::string> args = {"--no-personal"}) {
  return serve_bytes(dir, frames(messages), std::move(args));
}

// The pointer goes into the session's own messages, so the session must outlive it. A message with
// a method is skipped even when its id matches, because that would be a request made by the server
// and not an answer.
const json* response(const Session& s, int id) {
  for (const json& m : s.messages)
    if (m.contains("id") && m["id"] == id && !m.contains("method")) return &m;
  return nullptr;
}

int error_code(const Session& s, int id) {
  const json* r = response(s, id);
  // Zero stands both for a response with a result and for no response at all. Where the difference
  // matters, the caller looks at response() as well.
  if (r == nullptr || !r->contains("error")) return 0;
  return (*r)["error"]["code"].get<int>();
}

// The last diagnostics published for `uri` before the response to `id`
// (or at all, for id 0).
json diagnostics_before(const Session& s, const std::string& uri, int id = 0) {
  // Null means that nothing was published for the document, which is different from an empty
  // array, published when a document has no misspellings.
  json last = nullptr;
  for (const json& m : s.messages) {
    // Stops at the response, so what the server publishes later does not count. A request placed
    // after an edit thus shows what the client had been told by the time that request was
    // answered.
    if (id != 0 && m.contains("id") && m["id"] == id && !m.contains("method")) break;
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri)
      last = m["params"]["diagnostics"];
  }
  return last;
}

// Each diagnostic as "LINE:START-END WORD".
std::vector<std::string> spans(const json& diagnostics) {
  std::vector<std::string> out;
  // A marker instead of an empty list, so a test that expects no misspellings fails when the
  // server published nothing.
  if (!diagnostics.is_array()) return {"(none published)"};
  for (const json& d : diagnostics)
    out.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                  std::to_string(d["range"]["start"]["character"].get<int>()) + "-" +
                  std::to_string(d["range"]["end"]["character"].get<int>()) + " " +
                  d["data"]["word"].get<std::string>());
  return out;
}

struct Fixture {
  harness::TempDir dir;
  Fixture() { harness::write_file(dir / "TELVARN.LIS", kDictionary); }
};

TEST(LspServer, DiagnosticsAtTheirRangesInEitherEncoding) {
  Fixture f;
  // An emoji and a combining mark before a misspelling.
  const std::string text = "The catt sat.\r\n\xf0\x9f\x98\x80 e\xcc\x81 teh wurd\nRecieved";
  for (bool utf8 : {false, true}) {
    // The client that knows both encodings lists utf-16 first, and the server is expected to take
    // utf-8 all the same. With no such capability it must stay with utf-16, the protocol's
    // default.
    json caps = utf8 ? json{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}} : json::object();
    auto s = serve(f.dir, {initialize(1, caps), notification("initialized"), open("file:///a", text),
                           request(2, "shutdown"), notification("exit")});
    // The next line dereferences the response, so a missing one has to end the test here.
    ASSERT_NE(response(s, 1), nullptr);
    EXPECT_EQ((*response(s, 1))["result"]["capabilities"]["positionEncoding"],
              utf8 ? "utf-8" : "utf-16");
    json d = diagnostics_before(s, "file:///a", 2);
    EXPECT_EQ(spans(d), (std::vector<std::string>{"0:4-8 catt", utf8 ? "1:9-12 teh" : "1:6-9 teh",
                                                  utf8 ? "1:13-17 wurd" : "1:10-14 wurd",
                                                  "2:0-8 Recieved"}))
        << utf8;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0]["source"], "misfix");
    // Severity 3 is Information in the protocol, the level used when no setting names another.
    EXPECT_EQ(d[0]["severity"], 3);
    EXPECT_EQ(d[0]["message"], "Unknown word \"catt\"; suggestions: cat");
    EXPECT_EQ(d[3]["data"]["suggestions"], json({"Received", "Relieved"}));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, "");
  }
  // A name that JSON must escape comes back as it went.
  const std::string odd = "file:///a \"quoted\" \\ \t\x01 \xc3\xa9";
  auto s = serve(f.dir, {initialize(), open(odd, "teh\n"), request(2, "shutdown")});
  EXPECT_EQ(spans(diagnostics_before(s, odd, 2)), std::vector<std::string>{"0:0-3 teh"});
}

// The code actions on a misspelling: a replacement by each suggestion, the
// first preferred, then the add and the ignore; the add writes the
// personal dictionary and refreshes every open document.
TEST(LspServer, CodeActionsAndCommands) {
  Fixture f;
  // The first action request has an empty range, a bare cursor, inside catt at columns 2 to 6. The
  // second covers "at." further on, where no word is wrong. The word to add is given as Catt, and
  // the dictionary file is expected to hold it in lower case.
  auto s = serve(f.dir,
                 {initialize(), open("file:///a", "A catt sat.\n"), open("file:///b", "catt teh\n"),
                  request(2, "textDocument/codeAction",
                          {{"textDocument", {{"uri", "file:///a"}}}, {"range", range(0, 3, 0, 3)},
                           {"context", {{"diagnostics", json::array()}}}}),
                  request(3, "textDocument/codeAction",
                          {{"textDocument", {{"uri", "file:///a"}}}, {"range", range(0, 8, 0, 11)},
                           {"context", {{"diagnostics", json::array()}}}}),
                  request(4, "workspace/executeCommand",
                          {{"command", "misfix.addWord"}, {"arguments", {"Catt"}}}),
                  request(5, "workspace/executeCommand",
                          {{"command", "misfix.ignoreWord"}, {"arguments", {"teh"}}}),
                  request(6, "shutdown"), notification("exit")},
                 {});
  // A reference into the session's messages, valid as long as s is.
  const json& actions = (*response(s, 2))["result"];
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0]["title"], "Replace with cat");
  EXPECT_EQ(actions[0]["isPreferred"], true);
  EXPECT_EQ(actions[0]["edit"]["changes"]["file:///a"][0],
            json({{"range", range(0, 2, 0, 6)}, {"newText", "cat"}}));
  EXPECT_EQ(actions[1]["title"], "Add catt to the personal dictionary");
  EXPECT_EQ(actions[1]["command"]["command"], "misfix.addWord");
  EXPECT_EQ(actions[1]["command"]["arguments"], json({"catt"}));
  EXPECT_EQ(actions[2]["title"], "Ignore catt in this session");
  EXPECT_EQ((*response(s, 3))["result"], json::array());  // "sat." has none
  EXPECT_EQ((*response(s, 4))["result"], nullptr);
  // Each pair brackets one command. Before the response to 4 catt is still wrong; by the response
  // to 5 both documents have been published again without it. Then teh, ignored by request 5, is
  // gone from the second document by the response to 6.
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 4)), std::vector<std::string>{"0:2-6 catt"});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 5)), std::vector<std::string>{});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///b", 5)), std::vector<std::string>{"0:5-8 teh"});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///b", 6)), std::vector<std::string>{});
  // The ignored word is not in the file: an ignore lasts for the session alone.
  EXPECT_EQ(harness::read_file(f.dir / "data/telvarn/PERSONAL.LIS"), harness::word_list({"catt"}));
  // Without the personal dictionary the add is refused, and nothing written.
  Fixture g;
  // A directory of its own, so that the check for a missing data directory is not upset by the add
  // above. Request 4 names a known command without arguments and gets the invalid-parameters code,
  // not the refusal that request 2 gets, so the arguments are judged first.
  auto t = serve(g.dir, {initialize(), request(2, "workspace/executeCommand",
                                               {{"command", "misfix.addWord"}, {"arguments", {"x"}}}),
                         request(3, "workspace/executeCommand", {{"command", "misfix.nothing"},
                                                                 {"arguments", {"x"}}}),
                         request(4, "workspace/executeCommand", {{"command", "misfix.addWord"}})});
  EXPECT_EQ(error_code(t, 2), -32600);
  EXPECT_EQ(error_code(t, 3), -32602);
  EXPECT_EQ(error_code(t, 4), -32602);
  EXPECT_FALSE(harness::file_exists(g.dir / "data"));
}

// A personal dictionary that cannot be written fails the add, and the
// server goes on: the word stays unknown, and the next request is answered.
TEST(LspServer, AnAddThatCannotBeWrittenFailsTheRequestAlone) {
  Fixture f;
  // A plain file stands where the directory would be made, so creating telvarn below it fails
  // whatever rights the test runs with.
  harness::write_file(f.dir / "data", "a file where the data directory should be\n");
  auto s = serve(f.dir,
                 {initialize(), open("file:///a", "A catt sat.\n"),
                  request(2, "workspace/executeCommand",
                          {{"command", "misfix.addWord"}, {"arguments", {"catt"}}}),
                  request(3, "shutdown"), notification("exit")},
                 {});
  // This is the protocol's code for a request that was valid but failed, as opposed to one that
  // was malformed.
  EXPECT_EQ(error_code(s, 2), -32803);
  EXPECT_NE((*response(s, 2))["error"]["message"].get<std::string>().find("nothing added"),
            std::string::npos);
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 3)), std::vector<std::string>{"0:2-6 catt"});
  ASSERT_NE(response(s, 3), nullptr);
  EXPECT_EQ(s.status, 0);
}

// Many small edits, coalesced or not, leave the diagnostics that a check
// of the whole final text gives.
TEST(LspServer, AThousandEditsEndAsAWholeCheck) {
  Fixture f;
  std::string text;
  // Every fifth line is empty, which makes paragraphs of four lines. A re-check that took in too
  // little or too much around an edit would have paragraph borders close by to go wrong at.
  for (int i = 0; i < 40; ++i) text += i % 5 == 4 ? "\n" : "the cat sat on teh word here\n";
  std::vector<json> messages = {initialize(), open("file:///a", text)};
  // A local copy of the document that gets the same edits as the server. It supplies valid
  // positions for each next edit and, at the end, the text for the comparison.
  misfix::OpenDocument model;
  misfix::replace_text(model, text);
  // A fixed seed, and an engine whose sequence the standard lays down, so every run makes the same
  // edits and a failure can be repeated.
  std::mt19937 random(25);
  const char* pieces[] = {"x", "catt ", "", "\n", "\n\n", "e", " wurd"};
  for (int i = 0; i < 1000; ++i) {
    std::size_t line = random() % (model.line_starts.size());
    // The column is drawn without regard to the line's length, so on an empty line it lies past
    // the end. Turning it into a byte and back clamps it, and the message then carries the
    // position that the model really uses. Both must be worked out before the model is edited,
    // since the edit shifts the text.
    misfix::Position a{line, random() % 12};
    misfix::Position b{line, a.character + random() % 3};
    std::size_t begin = misfix::byte_at(model, a, Units::kUtf16);
    std::size_t end = misfix::byte_at(model, b, Units::kUtf16);
    a = misfix::position_of(model, begin, Units::kUtf16);
    b = misfix::position_of(model, end, Units::kUtf16);
    // The empty piece deletes up to two characters, or does nothing when the range is empty. Line
    // breaks split lines and paragraphs, and text typed on an empty line joins the paragraphs
    // around it.
    const char* piece = pieces[random() % 7];
    messages.push_back(change("file:///a", i + 2, range(a.line, a.character, b.line, b.character), piece));
    misfix::edit_text(model, begin, end, piece);
    // A request makes the server check what the edits before it touched;
    // between requests, edits come in bursts of two.
    if (i % 5 != 0)
      messages.push_back(request(1000 + i, "textDocument/codeAction",
                                 {{"textDocument", {{"uri", "file:///a"}}}, {"range", range(0, 0, 0, 0)}}));
  }
  messages.push_back(request(2, "shutdown"));
  auto s = serve(f.dir, messages);
  // A second server gets the final text in one piece and so has no earlier findings to carry over.
  // Its answer is the one the edited document must match.
  auto fresh = serve(f.dir, std::vector<json>{initialize(), open("file:///a", model.text),
                                              request(2, "shutdown")});
  json expected = diagnostics_before(fresh, "file:///a", 2);
  ASSERT_TRUE(expected.is_array());
  // The untouched text has 32 misspellings, one in each line that is not empty. Asking for more
  // than 40 makes sure the edits added some and that the comparison below is not between two
  // nearly empty lists.
  EXPECT_GT(expected.size(), 40u);
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 2)), spans(expected));
  EXPECT_EQ(s.err, "");
}

// In every mode, constructs that reach across blank lines (fences,
// comments, math, verbatim blocks, a mail's header and signature) typed,
// cut and closed anywhere: after each edit, the edited document's
// diagnostics are those of a fresh open of the same text, in the same
// session.
TEST(LspServer, EditsAreCheckedInTheirContext) {
  Fixture f;
  struct Mode {
    const char* language;
    std::vector<std::string> openers;
  };
  const Mode modes[] = {
      {"plaintext", {"http://", "\x1a", "a\x1a"}},
      {"markdown", {"```", "```\n", "~~~\n", "<!--", "-->", "`", "    ", "<pre>\n", "</pre>\n", "---\n"}},
      {"html", {"<!--", "-->", "<pre>", "</pre>", "<script>", "</script>", "<", ">", "\"", "<p title=\""}},
      {"latex", {"$$", "$", "\\begin{verbatim}\n", "\\end{verbatim}\n", "%", "\\[", "\\]",
                 "\\begin{comment}\n", "\\end{comment}\n", "\\verb|"}},
      {"man", {".nf\n", ".fi\n", ".de xx\n", "..\n", ".EQ\n", ".EN\n", ".TS\n", ".TE\n", ".\\\"", "\\f"}},
      {"mail", {"Subject: teh\n", "From: wrods\n", "-- \n", "> ", "\n"}},
  };
  const std::vector<std::string> words = {"teh ", "catt", "\n", "\n\n", "", "x", " wrods"};
  const std::string start = "Intro teh.\n\nteh again.\n\nmore wrods here.\n\nthe cat sat\n";
  for (const Mode& mode : modes) {
    std::mt19937 random(11);
    misfix::OpenDocument model;
    misfix::replace_text(model, start);
    std::vector<json> messages = {initialize(), open("file:///edited", start, mode.language)};
    const int edits = 120;
    for (int i = 0; i < edits; ++i) {
      std::size_t begin = random() % (model.text.size() + 1);
      std::size_t end = std::min(model.text.size(), begin + (random() % 3 == 0 ? random() % 12 : 0));
      misfix::Position a = misfix::position_of(model, begin, Units::kUtf16);
      misfix::Position b = misfix::position_of(model, end, Units::kUtf16);
      const std::string& piece = random() % 2 ? mode.openers[random() % mode.openers.size()]
                                              : words[random() % words.size()];
      messages.push_back(change("file:///edited", i + 2, range(a.line, a.character, b.line, b.character), piece));
      misfix::edit_text(model, misfix::byte_at(model, a, Units::kUtf16), misfix::byte_at(model, b, Units::kUtf16),
                        piece);
      const std::string fresh = "file:///fresh" + std::to_string(i);
      messages.push_back(open(fresh, model.text, mode.language));
      messages.push_back(request(1000 + i, "textDocument/codeAction",
                                 {{"textDocument", {{"uri", fresh}}}, {"range", range(0, 0, 0, 0)}}));
      messages.push_back(notification("textDocument/didClose", {{"textDocument", {{"uri", fresh}}}}));
    }
    messages.push_back(request(2, "shutdown"));
    auto s = serve(f.dir, messages);
    std::size_t flagged = 0;
    for (int i = 0; i < edits; ++i) {
      json fresh = diagnostics_before(s, "file:///fresh" + std::to_string(i), 1000 + i);
      ASSERT_EQ(spans(diagnostics_before(s, "file:///edited", 1000 + i)), spans(fresh))
          << mode.language << " after edit " << i;
      flagged += fresh.size();
    }
    EXPECT_GT(flagged, std::size_t(edits)) << mode.language;  // the cases hold misspellings
    EXPECT_EQ(s.err, "");
  }
  // The case that showed it: a fence typed at the top of a document makes
  // its later paragraphs code.
  auto s = serve(f.dir, {initialize(), open("file:///a.md", start, "markdown"),
                         change("file:///a.md", 2, range(0, 0, 0, 0), "```\n"),
                         request(2, "shutdown")});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a.md", 2)), std::vector<std::string>{});
}

// A document of a megabyte: each line's misspelling found, and found again
// after an edit at its start.
TEST(LspServer, AMegabyteDocument) {
  Fixture f;
  std::string text;
  std::size_t lines = 0;
  // A text line is 38 bytes and an empty one follows every seventh, so seven lines take 267 bytes.
  // The loop ends after 27491 text lines and 3927 empty ones.
  while (text.size() < (1u << 20)) {
    text += "the cat sat on teh word here a it sat\n";
    if (++lines % 7 == 0) text += "\n";
  }
  auto s = serve(f.dir, {initialize(), open("file:///big", text),
                         change("file:///big", 2, range(0, 0, 0, 0), "catt "),
                         request(2, "shutdown"), notification("exit")});
  json d = diagnostics_before(s, "file:///big", 2);
  ASSERT_TRUE(d.is_array());
  // One teh for each text line, and the catt put in at the start.
  EXPECT_EQ(d.size(), lines + 1);
  // The insertion of five bytes moves the first teh from column 15 to 20 and leaves the last one
  // at 15. That last line's number counts the empty lines before it as well: 27491 + 3927 - 1 =
  // 31417.
  EXPECT_EQ(spans({d[0], d[1], d.back()}),
            (std::vector<std::string>{"0:0-4 catt", "0:20-23 teh",
                                      std::to_string(lines + lines / 7 - 1) + ":15-18 teh"}));
  EXPECT_EQ(s.status, 0);
}

// Settings from initializationOptions and didChangeConfiguration: the
// severity, the number of suggestions, further lists and the dictionary;
// a list that cannot be read is said and not taken.
TEST(LspServer, Settings) {
  Fixture f;
  harness::write_file(f.dir / "EXTRA.LIS", "teh\n");
  auto s = serve(f.dir,
                 {initialize(1, json::object(), {{"misfix", {{"severity", "warning"}, {"suggestions", 1}}}}),
                  open("file:///a", "teh recieved\n"), request(2, "textDocument/codeAction",
                          {{"textDocument", {{"uri", "file:///a"}}}, {"range", range(0, 0, 0, 0)}}),
                  notification("workspace/didChangeConfiguration",
                               {{"settings", {{"severity", 1}, {"wordLists", {"EXTRA.LIS"}}}}}),
                  request(3, "shutdown"),
                  notification("workspace/didChangeConfiguration",
                               {{"settings", {{"dictionary", "none.lis"}}}})});
  json d = diagnostics_before(s, "file:///a", 2);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]["severity"], 2);
  EXPECT_EQ(d[1]["data"]["suggestions"], json({"received"}));
  d = diagnostics_before(s, "file:///a", 3);
  EXPECT_EQ(spans(d), std::vector<std::string>{"0:4-12 recieved"});
  EXPECT_EQ(d[0]["severity"], 1);
  EXPECT_EQ(s.status, 0);  // the input ended after shutdown, with no exit
  // A dictionary that cannot be read.
  auto t = serve(f.dir, {initialize(), open("file:///a", "teh\n"),
                         notification("workspace/didChangeConfiguration",
                                      {{"settings", {{"dictionary", "none.lis"}, {"severity", "loud"}}}}),
                         request(2, "shutdown")});
  std::vector<std::string> shown;
  for (const json& m : t.messages)
    if (m.value("method", "") == "window/showMessage") shown.push_back(m["params"]["message"]);
  EXPECT_EQ(shown, (std::vector<std::string>{"misfix: unknown severity \"loud\"",
                                             "misfix: none.lis: No such file"}));
  EXPECT_EQ(spans(diagnostics_before(t, "file:///a", 2)), std::vector<std::string>{"0:0-3 teh"});
}

// A document's mode follows its language, unless --mode or a setting
// names one for every document.
TEST(LspServer, TheModeFollowsTheLanguage) {
  Fixture f;
  const std::string text = "\\tetx catt\n";
  // In TeX the backslash makes tetx a command name, which is not checked; in plain text it is a
  // misspelled word. The same line therefore tells which mode a document got.
  std::vector<json> messages = {initialize(), open("file:///a.tex", text, "latex"),
                                open("file:///a.txt", text, "plaintext"),
                                request(2, "shutdown")};
  auto s = serve(f.dir, messages);
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a.tex", 2)), std::vector<std::string>{"0:6-10 catt"});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a.txt", 2)),
            (std::vector<std::string>{"0:1-5 tetx", "0:6-10 catt"}));
  s = serve(f.dir, messages, {"--no-personal", "--mode=tex"});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a.txt", 2)), std::vector<std::string>{"0:6-10 catt"});
  // Goes in just before the shutdown and so after both opens: the new mode has to reach documents
  // that are already open.
  messages.insert(messages.end() - 1,
                  notification("workspace/didChangeConfiguration", {{"settings", {{"mode", "tex"}}}}));
  s = serve(f.dir, messages);
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a.txt", 2)), std::vector<std::string>{"0:6-10 catt"});
}

// Every error the protocol names, none of which ends the server.
TEST(LspServer, BadInputNeverEndsIt) {
  Fixture f;
  std::string input = frames({request(1, "textDocument/codeAction"),
                              notification("textDocument/didOpen",
                                           {{"textDocument", {{"uri", "file:///early"}, {"text", "teh"}}}})});
  input += misfix::framed("{\"jsonrpc\":\"2.0\",\"id\":");                   // no JSON
  input += "Content-Type: text\r\n\r\n";                                       // no length
  input += frames({json::array(), json{{"id", 5}}, json{{"id", {1}}, {"method", "x"}}});
  input += frames({initialize(2), initialize(3), request(4, "no/such/method"),
                   request(6, "textDocument/codeAction", {{"textDocument", {{"uri", "file:///none"}}}}),
                   request(7, "textDocument/codeAction",
                           {{"textDocument", {{"uri", "file:///none"}}}, {"range", {{"start", 1}}}}),
                   notification("textDocument/didChange", {{"textDocument", {{"uri", "file:///none"}}}}),
                   notification("textDocument/didOpen", {{"textDocument", {{"uri", 5}}}}),
                   notification("no/such/notification"), notification("$/setTrace"),
                   json{{"jsonrpc", "2.0"}, {"id", 99}, {"result", nullptr}},
                   open("file:///a", "teh\n"),
                   change("file:///a", 2, range(0, 99, 7, 0), " catt"),
                   request(8, "shutdown"), request(9, "textDocument/codeAction"),
                   open("file:///late", "teh\n"), notification("exit")});
  auto s = serve_bytes(f.dir, input);
  EXPECT_EQ(error_code(s, 1), -32002);
  EXPECT_EQ(error_code(s, 2), 0);
  EXPECT_EQ(error_code(s, 3), -32600);
  EXPECT_EQ(error_code(s, 4), -32601);
  EXPECT_EQ(error_code(s, 5), -32600);  // neither a request nor an answer
  EXPECT_EQ(response(s, 99), nullptr);  // an answer to nothing asked: passed over
  EXPECT_EQ(error_code(s, 6), -32602);
  EXPECT_EQ(error_code(s, 7), -32602);
  EXPECT_EQ(error_code(s, 9), -32600);
  std::vector<int> null_id_errors;
  for (const json& m : s.messages)
    if (m.contains("id") && m["id"].is_null()) null_id_errors.push_back(m["error"]["code"]);
  EXPECT_EQ(null_id_errors, (std::vector<int>{-32700, -32700, -32600, -32600}));
  EXPECT_TRUE(diagnostics_before(s, "file:///early").is_null());
  EXPECT_TRUE(diagnostics_before(s, "file:///late").is_null());
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 8)),
            (std::vector<std::string>{"0:0-3 teh", "0:4-8 catt"}));
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
  // The client gone before shutdown, or an exit without it: status 1.
  EXPECT_EQ(serve(f.dir, std::vector<json>{initialize()}).status, 1);
  EXPECT_EQ(serve(f.dir, std::vector<json>{initialize(), notification("exit")}).status, 1);
  EXPECT_EQ(serve_bytes(f.dir, std::string()).status, 1);
  // After shutdown, the end of the input is as good as an exit.
  EXPECT_EQ(serve(f.dir, std::vector<json>{initialize(), request(2, "shutdown")}).status, 0);
}

// JSON nested deeper than any message needs: a request that holds it is
// refused with InvalidParams, a notification with a note in the log, and
// nothing nested that deep is ever copied, compared or written out (each
// of which goes down the nesting one call a level).  A message nested as
// deep as the limit is taken.
std::string nested(std::size_t depth, const std::string& inside = "0") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

TEST(LspServer, RefusesDeepJson) {
  Fixture f;
  const std::string deep = nested(134000);
  std::string input = frames({initialize(), open("file:///a", "teh\n")});
  // The message is one level; its params another.
  input += misfix::framed("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"textDocument/codeAction\",\"params\":" +
                          deep + "}");
  input += misfix::framed("{\"jsonrpc\":\"2.0\",\"method\":\"workspace/didChangeConfiguration\","
                          "\"params\":{\"settings\":{\"mode\":" + nested(67000) + "}}}");
  input += misfix::framed("{\"jsonrpc\":\"2.0\",\"method\":\"workspace/didChangeConfiguration\","
                          "\"params\":{\"settings\":{\"severity\":" + nested(67000) + "}}}");
  input += misfix::framed(nested(100000));
  // 64 levels: the message and 63 arrays.
  input += misfix::framed("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"no/such\",\"params\":" +
                          nested(63) + "}");
  input += misfix::framed("{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"no/such\",\"params\":" +
                          nested(64) + "}");
  input += frames({request(5, "shutdown"), notification("exit")});
  auto s = serve_bytes(f.dir, input);
  EXPECT_EQ(error_code(s, 2), -32602);
  EXPECT_EQ(error_code(s, 3), -32601);  // taken, and its method unknown
  EXPECT_EQ(error_code(s, 4), -32602);
  EXPECT_EQ(error_code(s, 5), 0);
  std::vector<std::string> logged;
  for (const json& m : s.messages) {
    if (m.value("method", "") == "window/logMessage") logged.push_back(m["params"]["message"]);
    EXPECT_NE(m.value("method", ""), "window/showMessage");  // no setting was looked at
  }
  EXPECT_EQ(logged, std::vector<std::string>(2, "misfix: the message nests deeper than 64 levels"));
  std::vector<int> null_id_errors;
  for (const json& m : s.messages)
    if (m.contains("id") && m["id"].is_null()) null_id_errors.push_back(m["error"]["code"]);
  EXPECT_EQ(null_id_errors, std::vector<int>{-32600});
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 5)), std::vector<std::string>{"0:0-3 teh"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "");
}

// Positions on either side of the last character of one UTF-16 unit
// (U+FFFF, three bytes) and the first of two (U+10000, four bytes), in
// each encoding a client may choose.
TEST(LspServer, PositionsAtTheSurrogateBoundary) {
  Fixture f;
  // U+10000 is a letter (of Linear B), so a blank parts it from a word.
  const std::string text = "\xef\xbf\xbf" "teh \xf0\x90\x80\x80 teh\xef\xbf\xbf \xf0\x90\x80\x80\n"
                           "\xf0\x90\x80\x80\xef\xbf\xbf catt\n";
  struct Case {
    json offered;
    const char* chosen;
    std::vector<std::string> spans;
  };
  const Case cases[] = {
      {json::array(), "utf-16", {"0:1-4 teh", "0:8-11 teh", "1:4-8 catt"}},
      {{"utf-16", "utf-8"}, "utf-8", {"0:3-6 teh", "0:12-15 teh", "1:8-12 catt"}},
      {{"utf-32", "utf-16"}, "utf-32", {"0:1-4 teh", "0:7-10 teh", "1:3-7 catt"}},
      {{"utf-32", "utf-8"}, "utf-8", {"0:3-6 teh", "0:12-15 teh", "1:8-12 catt"}},
  };
  for (const Case& c : cases) {
    json caps = {{"general", {{"positionEncodings", c.offered}}}};
    // An edit at the second "teh", named in the chosen units, leaves the
    // ranges as a fresh check gives them.
    std::size_t at = std::stoul(c.spans[1].substr(2));
    auto s = serve(f.dir, {initialize(1, caps), open("file:///a", text),
                           request(2, "shutdown"), notification("exit")});
    EXPECT_EQ((*response(s, 1))["result"]["capabilities"]["positionEncoding"], c.chosen);
    EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 2)), c.spans) << c.chosen;
    auto t = serve(f.dir, {initialize(1, caps), open("file:///a", text),
                           change("file:///a", 2, range(0, at, 0, at + 3), "the"),
                           request(2, "shutdown"), notification("exit")});
    EXPECT_EQ(spans(diagnostics_before(t, "file:///a", 2)),
              (std::vector<std::string>{c.spans[0], c.spans[2]}))
        << c.chosen;
  }
}

// Every answer goes out as soon as it is made: the answer to initialize
// arrives while the server waits on a word list that is a FIFO with no
// writer (or has refused it), never held back behind it.
TEST(LspServer, AnswersGoOutBeforeTheNextWait) {
  Fixture f;
  ASSERT_EQ(mkfifo((f.dir / "fifo").c_str(), 0600), 0);
  const std::string input =
      frames({initialize(), notification("workspace/didChangeConfiguration",
                                         {{"settings", {{"wordLists", {"fifo"}}}}})});
  int to_server[2], from_server[2];
  ASSERT_EQ(pipe(to_server), 0);
  ASSERT_EQ(pipe(from_server), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_server[0], 0);
    dup2(from_server[1], 1);
    for (int fd : {to_server[0], to_server[1], from_server[0], from_server[1]}) close(fd);
    if (chdir(f.dir.path.c_str()) != 0) _exit(127);
    execl(MISFIX_EXE, MISFIX_EXE, "--lsp", "--no-personal", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_server[0]);
  close(from_server[1]);
  // The input stays open: the client waits for its answer.
  ASSERT_EQ(write(to_server[1], input.data(), input.size()), ssize_t(input.size()));
  std::string out;
  // A generous limit against a hang, never a measure of speed.
  for (int waited = 0; response(Session{parse_frames_so_far(out), "", 0}, 1) == nullptr;) {
    pollfd p = {from_server[0], POLLIN, 0};
    int ready = poll(&p, 1, 1000);
    if (ready == 0 && ++waited >= 120) break;
    if (ready <= 0) continue;
    char chunk[4096];
    ssize_t n = read(from_server[0], chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, std::size_t(n));
  }
  EXPECT_NE(response(Session{parse_frames_so_far(out), "", 0}, 1), nullptr)
      << "no answer to initialize while the server waits";
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(to_server[1]);
  close(from_server[0]);
}


// The messages of one read, served from a file so that all of them wait
// together: a $/cancelRequest for a request still waiting cancels it, one
// for a request answered or never made changes nothing, and a burst of
// edits is checked and published once, at the request after it.
Session serve_file(const harness::TempDir& dir, const std::vector<json>& messages) {
  harness::write_file(dir / "input", frames(messages));
  // The shell is there only to open the file as standard input. With exec misfix takes its place,
  // so the status seen is misfix's own.
  auto r = harness::run("/bin/sh",
                        {"-c", std::string("exec '") + MISFIX_EXE + "' --lsp --no-personal < input"},
                        dir.path, harness::Options{});
  return {parse_frames(r.out), r.err, r.status};
}

TEST(LspServer, MessagesWaitingTogether) {
  Fixture f;
  const json action = {{"textDocument", {{"uri", "file:///a"}}}, {"range", range(0, 0, 0, 0)}};
  // Request 2 is at the front and is answered. Request 3 is still waiting when its cancellation,
  // already in the same input, is seen, and it gets the protocol's code for a cancelled request
  // rather than silence. Id 77 was never used.
  auto s = serve_file(f.dir, {initialize(), open("file:///a", "teh\n"),
                              request(2, "textDocument/codeAction", action),
                              request(3, "textDocument/codeAction", action),
                              notification("$/cancelRequest", {{"id", 3}}),
                              notification("$/cancelRequest", {{"id", 77}}),
                              request(4, "shutdown"), notification("exit")});
  EXPECT_EQ(error_code(s, 2), 0);
  EXPECT_EQ((*response(s, 2))["result"].size(), 3u);
  EXPECT_EQ(error_code(s, 3), -32800);
  EXPECT_EQ(error_code(s, 4), 0);
  EXPECT_EQ(s.status, 0);
  // Fifty edits in a burst: one check, one publication, of the last version.
  std::vector<json> burst = {initialize(), open("file:///a", "the cat\n")};
  // Fifty changes, versions 2 to 51, each putting one letter at column 3, with e for odd versions
  // and t for even ones.
  for (int v = 2; v <= 51; ++v) burst.push_back(change("file:///a", v, range(0, 3, 0, 3), v % 2 ? "e" : "t"));
  burst.push_back(request(2, "shutdown"));
  auto b = serve_file(f.dir, burst);
  std::vector<long long> published;
  for (const json& m : b.messages)
    if (m.value("method", "") == "textDocument/publishDiagnostics") published.push_back(m["params"]["version"]);
  // Not even version 1 is published by itself: the open waits together with the edits and is
  // covered by the one check at the end.
  EXPECT_EQ(published, std::vector<long long>{51});
  std::string word = "the";  // each edit typed after "the", so the last one first
  for (int v = 51; v >= 2; --v) word += v % 2 ? 'e' : 't';
  // Three letters and fifty typed ones make a single word of 53 columns. Its exact spelling shows
  // that all the edits were applied, and in order, although only the last state was checked.
  EXPECT_EQ(spans(diagnostics_before(b, "file:///a", 2)), std::vector<std::string>{"0:0-53 " + word});
}

}  // namespace

namespace {

// The showMessage notifications of a session, their texts in order.
std::vector<std::string> shown_messages(const Session& s) {
  std::vector<std::string> out;
  for (const json& m : s.messages)
    if (m.value("method", "") == "window/showMessage") out.push_back(m["params"]["message"]);
  return out;
}

json configuration(json settings) {
  return notification("workspace/didChangeConfiguration", {{"settings", {{"misfix", settings}}}});
}

// Lists that a setting names and that cannot be read are said, the old lists
// stay in use, and every later request is answered: a personal dictionary
// that is a directory, a missing dictionary, a missing further list, and a
// FIFO, /dev/stdin or /proc/self/fd/0, which are never read.  The bad
// setting comes in the same write as initialize, which is still answered.
TEST(LspServer, ListsThatCannotBeReadAreSaidAndTheOldOnesKept) {
  Fixture f;
  std::filesystem::create_directories(f.dir / "a directory");
  ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0600), 0);
  struct Bad {
    json settings;
    std::string said;
  };
  const Bad cases[] = {
      {{{"personalDictionary", f.dir / "a directory"}},
       "misfix: " + (f.dir / "a directory") + ": Is a directory"},
      {{{"dictionary", "MISSING.LIS"}}, "misfix: MISSING.LIS: No such file"},
      {{{"wordLists", {"MISSING.LIS"}}}, "misfix: MISSING.LIS: No such file"},
      {{{"dictionary", f.dir / "fifo"}}, "misfix: " + (f.dir / "fifo") + ": not a regular file"},
      {{{"wordLists", {f.dir / "fifo"}}}, "misfix: " + (f.dir / "fifo") + ": not a regular file"},
      {{{"dictionary", "/dev/stdin"}}, "misfix: /dev/stdin: not a regular file"},
      {{{"wordLists", {"/proc/self/fd/0"}}}, "misfix: /proc/self/fd/0: not a regular file"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    auto s = serve(f.dir, {initialize(), configuration(c.settings), open("file:///a", "A catt sat.\n"),
                           request(2, "textDocument/codeAction",
                                   {{"textDocument", {{"uri", "file:///a"}}},
                                    {"range", range(0, 2, 0, 6)},
                                    {"context", {{"diagnostics", json::array()}}}}),
                           configuration(c.settings), request(3, "shutdown"), notification("exit")},
                   {});
    ASSERT_NE(response(s, 1), nullptr);
    EXPECT_EQ(shown_messages(s), (std::vector<std::string>{c.said, c.said}));
    ASSERT_NE(response(s, 2), nullptr);
    EXPECT_EQ((*response(s, 2))["result"][0]["title"], "Replace with cat");
    EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 2)), std::vector<std::string>{"0:2-6 catt"});
    ASSERT_NE(response(s, 3), nullptr);
    EXPECT_EQ(s.status, 0);
  }
}

// A path that the server names in a message goes out by the rule of
// --json: each byte of it that is no part of valid UTF-8 a U+FFFD (0xFF,
// and a character cut short after two of its bytes), so the message is
// valid UTF-8.  A document can bring no such byte: a message with a Latin-1
// e-acute in its text is no JSON, refused, and the server goes on.
TEST(LspServer, StrayBytesInAPathAreReplacementCharacters) {
  Fixture f;
  const std::string data = "data\xff\xe2\x82";
  harness::write_file(f.dir / data, "a file where the data directory should be\n");
  std::string latin1_open =
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
      "{\"uri\":\"file:///b\",\"languageId\":\"plaintext\",\"version\":1,\"text\":\"caf\xe9 teh\\n\"}}}";
  std::string input = frames({initialize(), open("file:///a", "A catt sat.\n")}) +
                      misfix::framed(latin1_open) +
                      frames({request(2, "workspace/executeCommand",
                                      {{"command", "misfix.addWord"}, {"arguments", {"catt"}}}),
                              request(3, "shutdown"), notification("exit")});
  harness::Options options;
  options.input = input;
  options.env = {"XDG_DATA_HOME=" + (f.dir / data)};
  auto r = harness::run(MISFIX_EXE, {"--lsp"}, f.dir.path, options);
  Session s{parse_frames(r.out), r.err, r.status};
  const std::string shown = "data\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd";
  ASSERT_EQ(error_code(s, 2), -32803);
  std::string message = (*response(s, 2))["error"]["message"];
  EXPECT_NE(message.find(f.dir.path + "/" + shown + "/"), std::string::npos) << message;
  EXPECT_EQ(message.find(data), std::string::npos) << message;
  std::vector<int> parse_errors;
  for (const json& m : s.messages)
    if (m.contains("error") && m["id"].is_null()) parse_errors.push_back(m["error"]["code"]);
  EXPECT_EQ(parse_errors, std::vector<int>{-32700});
  EXPECT_EQ(diagnostics_before(s, "file:///b"), nullptr);
  EXPECT_EQ(spans(diagnostics_before(s, "file:///a", 3)), std::vector<std::string>{"0:2-6 catt"});
  ASSERT_NE(response(s, 3), nullptr);
  EXPECT_EQ(s.status, 0);
}

// The diagnostic that a code action carries is built as a value, the one
// published is written out directly: on random documents (UTF-16 units
// past an emoji, marks that are escaped, CR LF, capitals), each action's
// diagnostic is one published, and every published one has its actions.
TEST(LspServer, CodeActionsCarryThePublishedDiagnostics) {
  Fixture f;
  std::mt19937 random(33);
  const std::string pieces[] = {"catt ", "Teh ", "WURD ", "the ", "\xf0\x9f\x98\x80", "\r\n", "\n",
                                "re\xe2\x80\x8b" "cieved ", "\"catt\" ", "\\teh "};
  for (int round = 0; round < 6; ++round) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(text);
    auto s = serve(f.dir, {initialize(), open("file:///a", text),
                           request(2, "textDocument/codeAction",
                                   {{"textDocument", {{"uri", "file:///a"}}},
                                    {"range", range(0, 0, 1000, 0)},
                                    {"context", {{"diagnostics", json::array()}}}}),
                           request(3, "shutdown")});
    json published = diagnostics_before(s, "file:///a", 2);
    ASSERT_TRUE(published.is_array());
    EXPECT_GT(published.size(), 10u);
    ASSERT_NE(response(s, 2), nullptr);
    json carried = json::array();
    for (const json& action : (*response(s, 2))["result"]) {
      ASSERT_EQ(action["diagnostics"].size(), 1u);
      const json& d = action["diagnostics"][0];
      if (carried.empty() || carried.back() != d) carried.push_back(d);
    }
    EXPECT_EQ(carried, published);
  }
}

}  // namespace
