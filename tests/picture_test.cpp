// --picture: the piano roll of a song, read back as the user's tools read
// it: the PNG through cairo's own reader, the SVG through python3's XML
// parser. The notes' rectangles of the SVG tell where each note is; the
// PNG, drawn by the same calls, must show each note's colour there.
#include <cairo.h>
#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversion/picture_canvas.h"
#include "fixture/bank_builder.h"
#include "fixture/broken_inputs.h"
#include "fixture/files.h"
#include "fixture/song_builder.h"

namespace {

constexpr uint32_t VOICE_0 = 0x1f77b4;
constexpr uint32_t VOICE_1 = 0xff7f0e;
constexpr uint32_t VOICE_6 = 0xe377c2;
constexpr uint32_t WHITE = 0xffffff;

using fixture::piano_bank;

// Two seconds in the nine-voice mode (48 ticks a beat, 120 beats a
// minute): voice 0 plays C4 then C5 for a second each at full volume,
// voice 1 plays C3 for both at half volume, and voice 9, which the mode
// leaves out, plays a note too.
fixture::Song known_song() {
  fixture::Song song;
  song.sound_mode = 1;
  song.voice(0).notes = {{60, 96}, {72, 96}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).instruments = {{0, "PIANO1"}};
  song.voice(1).notes = {{48, 192}};
  song.voice(1).volumes = {{0, 0.5f}};
  song.voice(9).notes = {{70, 48}};
  return song;
}

// A song of one long note lasting `seconds` at the basic tempo `tempo`.
fixture::Song long_song(double seconds, float tempo) {
  fixture::Song song;
  song.sound_mode = 1;
  song.basic_tempo = tempo;
  song.voice(0).notes = {{60, static_cast<int16_t>(std::lround(seconds * tempo / 60.0 * 48))}};
  return song;
}

struct Rect {
  double x, y, width, height;
  uint32_t fill;
  double opacity;
};
struct Line {
  double x1, y1, x2, y2;
  uint32_t stroke;
};
struct Svg {
  bool parsed = false;
  int width = 0, height = 0;
  std::vector<Rect> notes;
  std::vector<Line> lines;
  std::string texts;  // every text, a line each
};

// The SVG file at `path` in `folder` as python3's XML parser reads it.
Svg read_svg(const std::string& folder, const std::string& path) {
  const char* script = R"(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
assert root.tag == ns + 'svg'
out = {'width': int(root.get('width')), 'height': int(root.get('height')), 'notes': [], 'lines': [], 'texts': []}
for e in root.iter():
    if e.tag == ns + 'rect' and e.get('class') == 'note':
        out['notes'].append([float(e.get(k)) for k in ('x', 'y', 'width', 'height')] +
                            [int(e.get('fill')[1:], 16), float(e.get('fill-opacity'))])
    elif e.get('class') == 'note':
        raise SystemExit('class note on a ' + e.tag)
    elif e.tag == ns + 'line':
        out['lines'].append([float(e.get(k)) for k in ('x1', 'y1', 'x2', 'y2')] + [int(e.get('stroke')[1:], 16)])
    elif e.tag == ns + 'text':
        out['texts'].append(e.text or '')
print(json.dumps(out))
)";
  const fixture::ProgramRun run = fixture::run_program(folder, {"/usr/bin/python3", "-c", script, path});
  Svg svg;
  if (run.status != 0) {
    ADD_FAILURE() << "the SVG does not parse: " << run.errors;
    return svg;
  }
  const nlohmann::json read = nlohmann::json::parse(run.output);
  svg.parsed = true;
  svg.width = read["width"];
  svg.height = read["height"];
  for (const auto& n : read["notes"]) svg.notes.push_back({n[0], n[1], n[2], n[3], n[4], n[5]});
  for (const auto& l : read["lines"]) svg.lines.push_back({l[0], l[1], l[2], l[3], l[4]});
  for (const auto& t : read["texts"]) svg.texts += t.get<std::string>() + "\n";
  return svg;
}

// A PNG read back by cairo.
class Png {
 public:
  explicit Png(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(surface_); }
  bool read() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  uint32_t at(double x, double y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto* row = reinterpret_cast<const uint32_t*>(data + stride * static_cast<int>(y));
    return row[static_cast<int>(x)] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
};

// `colour` at `opacity` over white, as 8-bit channels.
uint32_t over_white(uint32_t colour, double opacity) {
  uint32_t blended = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double channel = (colour >> shift) & 0xFF;
    blended |= static_cast<uint32_t>(std::lround(channel * opacity + 255 * (1 - opacity))) << shift;
  }
  return blended;
}

int channel_distance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

std::vector<Rect> of_colour(const Svg& svg, uint32_t colour) {
  std::vector<Rect> found;
  for (const Rect& r : svg.notes) {
    if (r.fill == colour) found.push_back(r);
  }
  return found;
}

TEST(Picture, EachNoteIsOneRectangleWhereThePngShowsItsVoicesColour) {
  fixture::TempDir dir;
  dir.write("SONG.ROL", known_song().bytes());
  dir.write("STANDARD.BNK", piano_bank().bytes());
  ASSERT_EQ(fixture::run_tuneweld(dir.path(), {"-q", "song", "--picture", "roll.svg"}).status, 0);
  const fixture::ProgramRun png_run = fixture::run_tuneweld(dir.path(), {"-q", "song", "--picture", "roll.png"});
  ASSERT_EQ(png_run.status, 0) << png_run.errors;
  // A picture alone writes no MIDI file.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"SONG.ROL", "STANDARD.BNK", "roll.png", "roll.svg"}));

  const Svg svg = read_svg(dir.path(), "roll.svg");
  ASSERT_TRUE(svg.parsed);
  EXPECT_EQ(svg.width, 1600);
  EXPECT_EQ(svg.height, 900);
  // Three notes: voice 9's is not drawn, and the legend says why.
  ASSERT_EQ(svg.notes.size(), 3u);
  EXPECT_NE(svg.texts.find("voices 9 and 10 are not drawn"), std::string::npos) << svg.texts;
  EXPECT_NE(svg.texts.find("voice 0: PIANO1 (GM 1 Acoustic Grand Piano)"), std::string::npos) << svg.texts;
  const std::vector<Rect> first = of_colour(svg, VOICE_0);
  const std::vector<Rect> second = of_colour(svg, VOICE_1);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  const Rect& c4 = first[0].x < first[1].x ? first[0] : first[1];
  const Rect& c5 = first[0].x < first[1].x ? first[1] : first[0];
  const Rect& c3 = second[0];
  // Time across: C5 starts where C4 ends, each lasts half of C3, which
  // spans the song from the left margin to the right one.
  EXPECT_NEAR(c5.x, c4.x + c4.width, 0.01);
  EXPECT_NEAR(c4.width, c3.width / 2, 0.01);
  EXPECT_NEAR(c3.x, c4.x, 0.01);
  EXPECT_GT(c3.width, 1600 * 0.9);
  // Pitch up: an octave is twelve rows.
  EXPECT_GT(c4.y, c5.y);
  EXPECT_GT(c3.y, c4.y);
  EXPECT_NEAR(c4.y - c5.y, c3.y - c4.y, 0.01);
  EXPECT_NEAR(c4.y - c5.y, 12 * (c4.height + 1), 0.05);  // the SVG keeps two decimals
  // Opacity follows the volume: full for voice 0, half (63 of 127) for voice 1.
  EXPECT_DOUBLE_EQ(c4.opacity, 1.0);
  const double half = 0.15 + 0.85 * 63 / 127;
  EXPECT_NEAR(c3.opacity, half, 0.005);

  const Png png(dir.at("roll.png"));
  ASSERT_TRUE(png.read());
  EXPECT_EQ(png.width(), 1600);
  EXPECT_EQ(png.height(), 900);
  for (const Rect& r : {c4, c5}) {
    EXPECT_EQ(png.at(r.x + r.width / 4, r.y + r.height / 2), VOICE_0);
    EXPECT_EQ(png.at(r.x + r.width * 3 / 4, r.y + r.height / 2), VOICE_0);
  }
  EXPECT_LE(channel_distance(png.at(c3.x + c3.width / 3, c3.y + c3.height / 2), over_white(VOICE_1, c3.opacity)), 2);
  // Where no note is: the row of F#4, between C4 and C5, and below C3.
  for (const double x : {c4.x + c4.width / 2, c5.x + c5.width / 2}) {
    EXPECT_EQ(png.at(x, (c4.y + c5.y) / 2 + c4.height / 2), WHITE);
    EXPECT_EQ(png.at(x, c3.y + 5 * (c3.height + 1)), WHITE);
  }
}

TEST(Picture, APngDrawnInBandsOfRowsShowsEachNoteWholeAcrossTheBandsEdges) {
  // One note alone (the tallest row), the known song's three, and a spread
  // chord of short rows, in the widest picture and in the default one.
  fixture::Song chord;
  chord.sound_mode = 1;
  for (int v = 0; v < 6; ++v) {
    chord.voice(v).notes = {{static_cast<int16_t>(30 + 11 * v), 96}};
    chord.voice(v).volumes = {{0, 1.0f}};
  }
  struct Case {
    const char* what;
    fixture::Song song;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"one note", long_song(2, 120), {"--picture-width", "8192"}},
      {"the known song", known_song(), {}},
      {"a chord", chord, {}},
  };
  for (const Case& c : cases) {
    fixture::TempDir dir;
    dir.write("SONG.ROL", c.song.bytes());
    dir.write("STANDARD.BNK", piano_bank().bytes());
    for (const char* name : {"roll.png", "roll.svg"}) {
      std::vector<std::string> arguments = {"-q", "song", "--picture", name};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(fixture::run_tuneweld(dir.path(), arguments).status, 0) << c.what;
    }
    const Svg svg = read_svg(dir.path(), "roll.svg");
    ASSERT_TRUE(svg.parsed);
    const Png png(dir.at("roll.png"));
    ASSERT_TRUE(png.read());
    ASSERT_EQ(png.width(), svg.width) << c.what;
    int edges = 0;  // the band edges crossed by a note, each seen from both sides
    for (const Rect& r : svg.notes) {
      const uint32_t colour = over_white(r.fill, r.opacity);
      const int first = static_cast<int>(std::ceil(r.y + 1));
      const int last = static_cast<int>(std::floor(r.y + r.height - 1));
      for (int row = first; row < last; ++row) {
        if (row % tuneweld::PNG_BAND_ROWS != 0) continue;
        ++edges;
        for (const double x : {r.x + 1, r.x + r.width / 4, r.x + r.width * 3 / 4, r.x + r.width - 1}) {
          EXPECT_LE(channel_distance(png.at(x, row - 1), colour), 2) << c.what << " row " << row - 1 << " x " << x;
          EXPECT_LE(channel_distance(png.at(x, row), colour), 2) << c.what << " row " << row << " x " << x;
        }
      }
      // Just outside the note on the left and above it: not the note's.
      EXPECT_NE(png.at(r.x + r.width / 2, r.y - 2), colour) << c.what;
    }
    EXPECT_GT(edges, 0) << c.what;
  }
}

TEST(Picture, PercussionVoicesHaveALaneUnderTheNotesAndBendsALineAboveTheirNote) {
  fixture::Song song;  // the eleven-voice mode: voices 6 to 10 are drums
  song.voice(0).notes = {{60, 96}, {62, 96}};
  song.voice(0).volumes = {{0, 1.0f}};
  song.voice(0).pitches = {{48, 1.5f}, {96, 1.0f}};
  song.voice(6).notes = {{40, 24}, {0, 24}, {40, 24}};
  song.voice(6).volumes = {{0, 1.0f}};
  fixture::TempDir dir;
  dir.write("SONG.ROL", song.bytes());
  dir.write("STANDARD.BNK", piano_bank().bytes());
  ASSERT_EQ(fixture::run_tuneweld(dir.path(), {"-q", "song", "--picture", "roll.svg"}).status, 0);
  const Svg svg = read_svg(dir.path(), "roll.svg");
  ASSERT_TRUE(svg.parsed);
  const std::vector<Rect> melodic = of_colour(svg, VOICE_0);
  const std::vector<Rect> drums = of_colour(svg, VOICE_6);
  ASSERT_EQ(melodic.size(), 2u);
  ASSERT_EQ(drums.size(), 2u);  // the rest between them is no note
  for (const Rect& drum : drums) {
    for (const Rect& note : melodic) EXPECT_GT(drum.y, note.y + note.height);
  }
  EXPECT_NE(svg.texts.find("voice 6 (bass drum, key 36)"), std::string::npos) << svg.texts;
  // The bend of the first note's second half, above it; none over the second.
  const Rect& bent = melodic[0].x < melodic[1].x ? melodic[0] : melodic[1];
  std::vector<Line> bends;
  for (const Line& l : svg.lines) {
    if (l.stroke == VOICE_0) bends.push_back(l);
  }
  ASSERT_EQ(bends.size(), 1u);
  EXPECT_LT(bends[0].y1, bent.y);
  EXPECT_NEAR(bends[0].x1, bent.x + bent.width / 2, 0.02);
  EXPECT_NEAR(bends[0].x2, bent.x + bent.width, 0.02);
}

TEST(Picture, ALongerSongGetsAWiderPictureUpToTheWidest) {
  struct Case {
    double seconds;
    float tempo;
    std::vector<std::string> options;
    int width;  // 0: wider than 1600 and at a minute's scale
    bool compressed;
  };
  const std::vector<Case> cases = {
      {2, 120, {}, 1600, false},
      {2, 120, {"--picture-width", "2400"}, 2400, false},
      {60, 120, {}, 1600, false},
      {150, 120, {}, 0, false},
      {600, 30, {}, 8192, true},
  };
  double minute_scale = 0;  // pixels a second of a song of a minute
  for (const Case& c : cases) {
    fixture::TempDir dir;
    dir.write("SONG.ROL", long_song(c.seconds, c.tempo).bytes());
    dir.write("STANDARD.BNK", piano_bank().bytes());
    std::vector<std::string> arguments = {"-q", "song", "--picture", "roll.png"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(fixture::run_tuneweld(dir.path(), arguments).status, 0) << c.seconds;
    arguments[3] = "roll.svg";
    ASSERT_EQ(fixture::run_tuneweld(dir.path(), arguments).status, 0) << c.seconds;
    const Svg svg = read_svg(dir.path(), "roll.svg");
    ASSERT_EQ(svg.notes.size(), 1u) << c.seconds;
    const Png png(dir.at("roll.png"));
    ASSERT_TRUE(png.read());
    EXPECT_EQ(png.width(), svg.width) << c.seconds;
    EXPECT_EQ(png.height(), 900) << c.seconds;
    const double scale = svg.notes[0].width / c.seconds;
    if (c.seconds == 60) minute_scale = scale;
    if (c.width != 0) {
      EXPECT_EQ(svg.width, c.width) << c.seconds;
    } else {
      EXPECT_GT(svg.width, 1600) << c.seconds;
      EXPECT_NEAR(scale, minute_scale, 0.01) << c.seconds;
    }
    EXPECT_EQ(svg.texts.find("time compressed") != std::string::npos, c.compressed) << c.seconds;
  }
}

TEST(Picture, TheMidiFileIsWrittenOnlyWhenNamedAndANameOfOnlyAnExtensionFollowsTheSong) {
  const fixture::Converted plain = fixture::convert(known_song(), piano_bank(), {"-q"});
  const fixture::Converted gm = fixture::convert(known_song(), piano_bank(), {"-q", "--gm"});
  ASSERT_FALSE(plain.output.empty());
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> files;  // besides the song and the bank
    std::string midi;                // the MIDI file written, or none
    const std::vector<uint8_t>* bytes;
  };
  const std::vector<Case> cases = {
      {{"--picture", "a.svg"}, {"a.svg"}, "", nullptr},
      {{"--picture", ".svg"}, {"SONG.svg"}, "", nullptr},
      {{"--picture", ".PNG", "--gm"}, {"SONG.PNG"}, "", nullptr},
      {{"--picture", "a.png", "--output", "out.mdi"}, {"a.png", "out.mdi"}, "out.mdi", &plain.output},
      {{"--picture", "a.svg", "/OOUT.MID", "--gm"}, {"OUT.MID", "a.svg"}, "OUT.MID", &gm.output},
  };
  for (const Case& c : cases) {
    fixture::TempDir dir;
    dir.write("SONG.ROL", known_song().bytes());
    dir.write("STANDARD.BNK", piano_bank().bytes());
    std::vector<std::string> arguments = {"-q", "song"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
    EXPECT_EQ(run.status, 0) << c.options[1] << run.errors;
    std::vector<std::string> expected = {"SONG.ROL", "STANDARD.BNK"};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.list(), expected) << c.options[1];
    if (c.bytes != nullptr) {
      EXPECT_EQ(dir.read(c.midi), *c.bytes) << c.options[1];
    }
  }

  // With --each, a picture beside every song.
  fixture::TempDir dir;
  dir.write("ONE.ROL", known_song().bytes());
  dir.write("TWO.ROL", long_song(3, 120).bytes());
  dir.write("STANDARD.BNK", piano_bank().bytes());
  ASSERT_EQ(fixture::run_tuneweld(dir.path(), {"-q", "--each", "one", "two", "--picture", ".svg"}).status, 0);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"ONE.ROL", "ONE.svg", "STANDARD.BNK", "TWO.ROL", "TWO.svg"}));
  EXPECT_EQ(read_svg(dir.path(), "ONE.svg").notes.size(), 3u);
  EXPECT_EQ(read_svg(dir.path(), "TWO.svg").notes.size(), 1u);
}

TEST(Picture, BadCommandLinesAreRefusedBeforeAnythingIsOpened) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"song", "--picture", "roll.jpg"}, "is a .png or a .svg file, not 'roll.jpg'"},
      {{"song", "--picture", "roll"}, "not 'roll'"},
      {{"song", "--picture", "png"}, "not 'png'"},
      {{"song", "--picture"}, "option '--picture' needs a value"},
      {{"song", "--picture", "a.png", "--picture-width", "639"}, "from 640 to 8192, not '639'"},
      {{"song", "--picture", "a.png", "--picture-width", "8193"}, "not '8193'"},
      {{"song", "--picture", "a.png", "--picture-width", "wide"}, "not 'wide'"},
      {{"song", "--picture", "a.png", "--picture-width", "-1600"}, "not '-1600'"},
      {{"--each", "song", "two", "--picture", "roll.png"}, "takes one song, not the 2 songs of --each"},
      // A picture comes from the one run that writes the MIDI file: not
      // from the runs of --tracks, nor beside the audio of --render.
      {{"song", "--tracks", "--picture", "roll.svg"}, "--tracks draws no picture"},
      {{"song", "--picture", "roll.png", "--tracks", "--output", "song.mid"}, "--tracks draws no picture"},
      {{"song", "--render", "song.wav", "--picture", "roll.svg"}, "--render and --picture are made in runs"},
      {{"song", "--picture", ".png", "--render", ".wav", "--info"}, "--render and --picture are made in runs"},
      // Options of an output that is not asked for would do nothing.
      {{"song", "--picture-width", "2000"}, "--picture-width is the width of --picture, which is not given"},
      {{"song", "--rate", "22050"}, "--rate is the sample rate of --render, which is not given"},
      {{"song", "--picture", "a.svg", "--soundfont", "my.sf2"}, "--soundfont gives the sounds of --render"},
  };
  for (const Case& c : cases) {
    fixture::TempDir dir;
    dir.write("SONG.ROL", known_song().bytes());
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"SONG.ROL"}) << c.error;
  }
}

TEST(Picture, AFailedRunCreatesNoPictureAndLeavesTheOldOneAsItWas) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const fixture::BrokenInput& row : fixture::broken_inputs()) {
    if (row.status == 0) continue;
    for (const char* name : {"ROLL.PNG", "ROLL.SVG"}) {
      for (const bool existing : {false, true}) {
        fixture::TempDir dir;
        if (row.song) dir.write("SONG.ROL", *row.song);
        if (row.bank) dir.write("STANDARD.BNK", *row.bank);
        if (existing) dir.write(name, old);
        const fixture::Tree before = fixture::tree(dir);
        std::vector<std::string> arguments = row.arguments;
        arguments.insert(arguments.end(), {"--picture", name});
        const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), arguments);
        EXPECT_EQ(run.status, row.status) << row.what << " " << name;
        EXPECT_EQ(fixture::tree(dir), before) << row.what << " " << name << ": " << fixture::describe(fixture::tree(dir));
      }
    }
  }

  // A picture that would be a folder, the song or the MIDI file of the run.
  struct Case {
    std::string what;
    std::string song;  // the song's file name
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"a folder", "SONG.ROL", {"song", "--picture", "roll.svg"}},
      {"the song", "TUNE.PNG", {"tune.png", "--picture", "TUNE.PNG"}},
      {"the MIDI file", "SONG.ROL", {"song", "--picture", "same.svg", "--output", "same.svg"}},
  };
  for (const Case& c : cases) {
    fixture::TempDir dir;
    dir.write(c.song, known_song().bytes());
    dir.write("STANDARD.BNK", piano_bank().bytes());
    dir.make_folder("roll.svg");
    const fixture::Tree before = fixture::tree(dir);
    const fixture::ProgramRun run = fixture::run_tuneweld(dir.path(), c.arguments);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.errors.find(c.arguments[2]), std::string::npos) << c.what << ": " << run.errors;
    EXPECT_EQ(fixture::tree(dir), before) << c.what << ": " << fixture::describe(fixture::tree(dir));
  }
}

// Whether a program running in `dir` holds a file of that folder open that
// has no name yet: the output it is writing.
bool writing_unnamed_file(const fixture::TempDir& dir) {
  char real[PATH_MAX];
  if (::realpath(dir.path().c_str(), real) == nullptr) return false;
  const std::string folder = real;
  const auto link_of = [](const std::string& path) {
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
    return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
  };
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    if (process.path().filename().string().find_first_not_of("0123456789") != std::string::npos) continue;
    if (link_of(process.path().string() + "/cwd") != folder) continue;
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      const std::string points_at = link_of(fd.path().string());
      if (points_at.rfind(folder + "/#", 0) == 0 && points_at.ends_with(" (deleted)")) return true;
    }
  }
  return false;
}

// A run ended by a signal while it draws leaves the old picture as it was.
// The song's progress is more than the pipe of its output holds, so the run
// waits in the middle of its conversion until the test reads it.
TEST(Picture, ARunEndedByASignalLeavesTheOldPicture) {
  fixture::Song song;
  song.ticks_per_beat = 1;
  song.beats_per_measure = 1;
  for (int i = 0; i < 32000; ++i) song.voice(i % 9).notes.push_back({static_cast<int16_t>(40 + i % 40), 1});
  song.sound_mode = 1;
  for (const char* name : {"roll.png", "roll.svg"}) {
    fixture::TempDir dir;
    dir.write("SONG.ROL", song.bytes());
    dir.write("STANDARD.BNK", piano_bank().bytes());
    dir.write(name, {'o', 'l', 'd'});
    const fixture::Tree before = fixture::tree(dir);
    fixture::RunningProgram program(dir.path(), {TUNEWELD_BINARY, "song", "--picture", name});
    ASSERT_TRUE(program.wait_until([&] { return writing_unnamed_file(dir); }, 30)) << name;
    program.stop();
    program.send(SIGTERM);
    program.resume();
    const fixture::ProgramRun run = program.finish(60);
    EXPECT_EQ(run.signal, SIGTERM) << name;
    EXPECT_EQ(fixture::tree(dir), before) << name << ": " << fixture::describe(fixture::tree(dir));
  }
}

TEST(Picture, APngNeedsTheModuleAndAnSvgDoesNot) {
  // The program alone, in a folder without the module beside it.
  fixture::TempDir dir;
  dir.write("tuneweld", fixture::read_file(TUNEWELD_BINARY));
  ASSERT_EQ(::chmod(dir.at("tuneweld").c_str(), 0755), 0);
  dir.write("SONG.ROL", known_song().bytes());
  dir.write("STANDARD.BNK", piano_bank().bytes());
  const fixture::Tree before = fixture::tree(dir);
  const fixture::ProgramRun png = fixture::run_program(dir.path(), {dir.at("tuneweld"), "song", "--picture", "a.png"});
  EXPECT_EQ(png.status, 1);
  EXPECT_NE(png.errors.find("tuneweld: a PNG picture needs the picture module"), std::string::npos) << png.errors;
  EXPECT_NE(png.errors.find("tuneweld-picture.so: not found"), std::string::npos) << png.errors;
  EXPECT_EQ(fixture::tree(dir), before);
  const fixture::ProgramRun svg = fixture::run_program(dir.path(), {dir.at("tuneweld"), "-q", "song", "--picture", "a.svg"});
  EXPECT_EQ(svg.status, 0) << svg.errors;
  EXPECT_EQ(read_svg(dir.path(), "a.svg").notes.size(), 3u);
}

}  // namespace
