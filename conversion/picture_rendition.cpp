// The two passes of a song's picture: the survey of the whole song, then the
// drawing of its notes as they end.
#include "conversion/picture_rendition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/name_field.h"
#include "common/volume.h"
#include "midi/encoders.h"

namespace tuneweld {

namespace {

// One colour per voice, told apart at a glance and from the background.
constexpr std::array<uint32_t, VOICE_COUNT> VOICE_COLOURS = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
    0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79,
};
constexpr uint32_t BACKGROUND = 0xffffff;
constexpr uint32_t LANE_BACKGROUND = 0xf2f2f6;
constexpr uint32_t GRID = 0xd4d4de;
constexpr uint32_t INK = 0x303030;

// The bands of the picture, from the top: the title, the measure numbers,
// the notes, the percussion lane, the seconds, the legend.
constexpr double TITLE_BASELINE = 19;
constexpr double PLOT_TOP = 46;
constexpr double LEFT = 56;
constexpr double RIGHT = 16;
constexpr double LEGEND_LINE = 16;
constexpr int LEGEND_COLUMNS = 3;
constexpr int LEGEND_ROWS = 5;  // four of voices, one of notes
// 16 * 5 + 10 = 90 pixels. With the axis's 22 this puts the bottom of the plot at 900 - 90 - 22 =
// 788.
constexpr double LEGEND_HEIGHT = LEGEND_LINE * LEGEND_ROWS + 10;
constexpr double AXIS_HEIGHT = 22;
constexpr double LANE_ROW = 12;
constexpr double LANE_GAP = 8;
// PERCUSSION_NAMES and the lane's rows are indexed by the voice less this number, so voice 7 is
// the snare, in the second row.
constexpr int PERCUSSION_FIRST = 6;
constexpr const char* PERCUSSION_NAMES[] = {"bass drum", "snare", "tom-tom", "cymbal", "hi-hat"};
// A song of up to this many seconds fills the width asked for.
constexpr double READABLE_SECONDS = 60.0;
// Keeps a note at volume level 0 faintly visible on the background.
constexpr double MIN_OPACITY = 0.15;
// The least room between two numbered measures, and between two seconds.
constexpr double MEASURE_NUMBER_ROOM = 28;
constexpr double MEASURE_LINE_ROOM = 3;
constexpr double SECONDS_ROOM = 70;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The name of `key` as a note, middle C (60) being C4.
std::string key_name(int key) {
  std::string name = "C";
  // 60 / 12 - 1 = 4, and key 0 gives C-1. The letter is fixed, so the key must be a multiple of
  // 12.
  name += std::to_string(key / 12 - 1);
  return name;
}

std::string seconds_text(double seconds) {
  // Rounded before the form is chosen, so 59.6 shows as 1:00 and not as 60 s. Minutes do not roll
  // over into hours: 3600 gives 60:00.
  const auto whole = static_cast<int64_t>(std::llround(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  const int64_t rest = whole % 60;
  return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// `text` cut to about `room` pixels of letters `size` high.
std::string fitted(const std::string& text, double room, double size) {
  // A letter is taken to be 0.56 of its size wide. The minimum of four letters keeps `letters - 3`
  // from wrapping below zero. In a 1600-pixel picture a legend entry has about 489 pixels at size
  // 11, which is 79 letters: a longer text keeps 76 and gets the dots.
  const auto letters = static_cast<std::size_t>(std::max(4.0, room / (size * 0.56)));
  if (text.size() <= letters) return text;
  return text.substr(0, letters - 3) + "...";
}

// Linear in the level: 0 gives 0.15, 64 about 0.58 and 127 gives 1.0.
double opacity_of(uint8_t level) { return MIN_OPACITY + (1.0 - MIN_OPACITY) * level / 127.0; }

}  // namespace

// Until a tempo event arrives, the song runs at factor 1.0 of the basic tempo. The microseconds of
// a beat, divided by MIDI_DIVISION and 1e6, are the seconds of one output tick.
PictureClock::PictureClock(const RunSettings& settings)
    : ticks_per_beat_(settings.ticks_per_beat),
      basic_tempo_(settings.basic_tempo),
      seconds_per_output_tick_(tempo_microseconds(1.0f, settings.basic_tempo) / (MIDI_DIVISION * 1e6)) {}

// Sets only the rate for the ticks to come, so the clock must already stand at the tick of the
// change.
void PictureClock::tempo(const ValueEvent& change) {
  seconds_per_output_tick_ = tempo_microseconds(change.value(), basic_tempo_) / (MIDI_DIVISION * 1e6);
}

// The later of the scheduler's last time and the longest note track. Both passes take the end from
// here, so the drawing stops at the tick the survey measured.
int32_t song_end_tick(const Scheduler& scheduler) {
  int32_t end = scheduler.last_time();
  for (const VoiceCursor& voice : scheduler.tracks().voices) end = std::max<int32_t>(end, voice.notes.track_length());
  return end;
}

PictureSurvey::PictureSurvey(const RenditionContext& context, PictureFacts& facts)
    : facts_(facts), clock_(context.settings), gm_(context) {
  // Clears what the caller's facts held before; the voices' places are filled in after this, or
  // they would be lost.
  facts_ = PictureFacts();
  for (int v = 0; v < VOICE_COUNT; ++v) {
    facts_.voices[static_cast<std::size_t>(v)].place = gm_voice(v, context.settings.sound_mode);
  }
}

// Gathers facts and answers false for every event, as nothing is written.
bool PictureSurvey::write(const ScheduledEvent& event, int32_t, SongStatistics&) {
  PictureFacts::Voice& voice = facts_.voices[static_cast<std::size_t>(event.voice)];
  switch (event.kind) {
    case EventKind::NoteOn:
      // Counted for every role, because the legend leaves out a voice that has neither notes nor
      // instruments. Only melodic keys widen the range of rows.
      ++voice.notes;
      if (voice.place.role == GmVoice::Role::Melodic) {
        const uint8_t key = note_byte(event.note->note);
        facts_.melodic_notes = true;
        facts_.lowest_key = std::min(facts_.lowest_key, key);
        facts_.highest_key = std::max(facts_.highest_key, key);
      }
      break;
    case EventKind::Instrument: {
      const std::string name(event.instrument->name());
      if (std::find(voice.instruments.begin(), voice.instruments.end(), name) != voice.instruments.end()) break;
      if (voice.instruments.size() < PictureFacts::NAME_LIMIT) {
        voice.instruments.push_back(name);
      } else {
        ++voice.other_instruments;  // a name may be counted again: "more" is all the legend says
      }
      break;
    }
    case EventKind::Tempo:
      clock_.tempo(*event.value);
      break;
    case EventKind::NoteOff:
    case EventKind::Volume:
    case EventKind::Pitch:
    case EventKind::End:
      break;
  }
  return false;
}

void PictureSurvey::finish(const Scheduler& scheduler, int32_t) {
  // The run has passed every tempo change by now, so the clock can turn the end tick into the
  // song's length.
  facts_.end_tick = song_end_tick(scheduler);
  facts_.seconds = clock_.seconds_at(facts_.end_tick);
}

PictureDrawing::PictureDrawing(const RenditionContext& context, PictureSetup& setup)
    : settings_(context.settings),
      map_(context.map),
      setup_(setup),
      canvas_(setup.canvas),
      facts_(setup.facts),
      title_(printable(gm_track_name(context.song_path))),
      clock_(context.settings) {
  // Across: the width asked for holds a song of a minute, or less; a longer
  // one gets the scale of a minute, within the widest picture.
  const double asked = std::clamp(settings_.picture_width, MIN_PICTURE_WIDTH, MAX_PICTURE_WIDTH);
  const double room = asked - LEFT - RIGHT;
  // Keeps the divisions below from dividing by zero for an empty song.
  const double seconds = std::max(facts_.seconds, 0.001);
  // At a width of 1600 the room is 1528 pixels: a song of 30 seconds gets about 50.9 pixels a
  // second, one of a minute or more about 25.5.
  pixels_per_second_ = room / std::min(seconds, READABLE_SECONDS);
  double width = asked;
  if (seconds > READABLE_SECONDS) {
    width = std::ceil(LEFT + seconds * pixels_per_second_ + RIGHT);
    // At that scale a song of 400 seconds would need over 10000 pixels. It is held to 8192, and
    // its scale drops to 8120 / 400 = 20.3 pixels a second; the legend then says so.
    if (width > MAX_PICTURE_WIDTH) {
      width = MAX_PICTURE_WIDTH;
      pixels_per_second_ = (width - LEFT - RIGHT) / seconds;
      compressed_ = true;
    }
  }
  width_ = static_cast<int>(width);
  left_ = LEFT;

  // Up: the notes' range with a key to spare either way, at least two
  // octaves; under it the percussion voices' lane in the eleven-voice mode.
  plot_top_ = PLOT_TOP;
  plot_bottom_ = PICTURE_HEIGHT - LEGEND_HEIGHT - AXIS_HEIGHT;
  lane_ = facts_.voices[PERCUSSION_FIRST].place.role == GmVoice::Role::Percussion;
  // With the lane, five rows of 12 pixels start at 788 - 60 = 728, and the melodic rows end at
  // 720.
  lane_top_ = lane_ ? plot_bottom_ - LANE_ROW * (VOICE_COUNT - PERCUSSION_FIRST) : plot_bottom_;
  melodic_bottom_ = lane_ ? lane_top_ - LANE_GAP : plot_bottom_;
  int low = facts_.melodic_notes ? facts_.lowest_key - 1 : 48;
  int high = facts_.melodic_notes ? facts_.highest_key + 1 : 72;
  // Widens by one key down and one up in turn: a song of key 60 alone starts at 59 to 61 and ends
  // at 48 to 72. When one side reaches its limit the other supplies the rest, so the loop ends.
  while (high - low < 24) {
    if (low > 0) --low;
    if (high - low < 24 && high < 127) ++high;
  }
  // The spare key can lie outside the MIDI range: a lowest key of 0 gives -1 above.
  lowest_key_ = std::max(low, 0);
  highest_key_ = std::min(high, 127);

  // Zero or less means that no measures are counted or drawn; begin() and grid_to() both test for
  // it.
  ticks_per_measure_ = int32_t{settings_.ticks_per_beat} * settings_.beats_per_measure;
  // Seconds marked at a round step that leaves room for their text.
  for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0}) {
    // Stored before the test, so the largest step remains if none leaves enough room. At 25.5
    // pixels a second, steps of 1 and 2 are too narrow and 5 is taken, 127 pixels apart.
    seconds_step_ = step;
    if (step * pixels_per_second_ >= SECONDS_ROOM) break;
  }
}

double PictureDrawing::row_height(int voice) const {
  if (facts_.voices[static_cast<std::size_t>(voice)].place.role == GmVoice::Role::Percussion) return LANE_ROW;
  // Both end keys have a row, hence the 1: keys 48 to 72 share the height among 25 rows.
  return (melodic_bottom_ - plot_top_) / (highest_key_ - lowest_key_ + 1);
}

// The highest key is at the top, as y grows downward. A percussion voice has one row of its own
// whatever the key.
double PictureDrawing::row_top(int voice, uint8_t key) const {
  if (facts_.voices[static_cast<std::size_t>(voice)].place.role == GmVoice::Role::Percussion) {
    return lane_top_ + LANE_ROW * (voice - PERCUSSION_FIRST);
  }
  return plot_top_ + (highest_key_ - key) * row_height(voice);
}

void PictureDrawing::begin() {
  // A failure is only remembered here; finish() reports it.
  begun_ = canvas_.begin(width_, PICTURE_HEIGHT, BACKGROUND);
  const double right = width_ - RIGHT;
  std::string title = title_ + "  -  " + fixed(facts_.seconds, 1) + " seconds";
  if (ticks_per_measure_ > 0) {
    // Rounded up, so a last measure begun counts whole: 4000 ticks at 1920 a measure are 3. The
    // sum is made in 64 bits so that it cannot overflow.
    const int64_t measures = (int64_t{facts_.end_tick} + ticks_per_measure_ - 1) / ticks_per_measure_;
    title += ", " + std::to_string(measures) + " measure" + (measures == 1 ? "" : "s");
  }
  canvas_.text(left_, TITLE_BASELINE, 14, TextAnchor::Start, INK, title);
  canvas_.text(left_ - 6, PLOT_TOP - 4, 10, TextAnchor::End, INK, "measure");

  // A line under each C's row, named at the left.
  const double melodic_row = row_height(0);
  for (int key = lowest_key_; key <= highest_key_; ++key) {
    if (key % 12 != 0) continue;
    // The lower edge of the C's row, which is the upper edge of the B below it.
    const double bottom = plot_top_ + (highest_key_ - key + 1) * melodic_row;
    canvas_.line(left_, bottom, right, bottom, 1, GRID, 1.0);
    // Raises the baseline to centre the name in a tall row; in a row under 9 pixels it sits on the
    // line.
    canvas_.text(left_ - 6, bottom - std::max(0.0, (melodic_row - 9) / 2), 10, TextAnchor::End, INK, key_name(key));
  }
  if (lane_) {
    canvas_.rect(left_, lane_top_, right - left_, plot_bottom_ - lane_top_, LANE_BACKGROUND);
    for (int v = PERCUSSION_FIRST; v < VOICE_COUNT; ++v) {
      canvas_.text(left_ - 6, lane_top_ + LANE_ROW * (v - PERCUSSION_FIRST + 1) - 2, 9, TextAnchor::End, INK,
                   PERCUSSION_NAMES[v - PERCUSSION_FIRST]);
    }
  }
  canvas_.line(left_, plot_bottom_ + 0.5, right, plot_bottom_ + 0.5, 1, INK, 1.0);
  legend();
}

// Voices fill four rows of a column before the next column starts, which gives 12 slots for 11
// voices. The fifth row is kept for the remarks.
void PictureDrawing::legend() {
  const double top = PICTURE_HEIGHT - LEGEND_HEIGHT + 6;
  const double column = (width_ - LEFT - RIGHT) / LEGEND_COLUMNS;
  int slot = 0;
  std::string notes;
  for (int v = 0; v < VOICE_COUNT; ++v) {
    const PictureFacts::Voice& voice = facts_.voices[static_cast<std::size_t>(v)];
    if (voice.place.role == GmVoice::Role::Left) continue;
    // A voice that sets an instrument but plays no note is still listed.
    if (voice.notes == 0 && voice.instruments.empty()) continue;
    std::string text = "voice " + std::to_string(v);
    if (voice.place.role == GmVoice::Role::Percussion) {
      text += " (" + std::string(PERCUSSION_NAMES[v - PERCUSSION_FIRST]) + ", key " +
              std::to_string(voice.place.drum_key) + ")";
    }
    std::string names;
    for (const std::string& name : voice.instruments) {
      names += (names.empty() ? "" : ", ") + printable(name);
      if (voice.place.role != GmVoice::Role::Melodic) continue;
      const GmProgram program = gm_program_of(name, map_);
      // Programs are stored from 0 and shown from 1.
      names += program.has_program() ? " (GM " + std::to_string(program.program + 1) + " " +
                                           std::string(gm_program_name(program.program)) + ")"
                                     : " (no GM program)";
    }
    if (voice.other_instruments > 0) names += ", and more";
    text += ": " + (names.empty() ? std::string("no instrument") : names);
    // The integer division is meant: slot 5 is column 1, row 1.
    const double x = left_ + column * (slot / (LEGEND_ROWS - 1));
    const double y = top + LEGEND_LINE * (slot % (LEGEND_ROWS - 1));
    canvas_.rect(x, y, 10, 10, VOICE_COLOURS[static_cast<std::size_t>(v)]);
    canvas_.text(x + 14, y + 9.5, 11, TextAnchor::Start, INK, fitted(text, column - 20, 11));
    ++slot;
  }
  if (slot == 0) notes = "no notes";
  for (int v = 0; v < VOICE_COUNT; ++v) {
    if (facts_.voices[static_cast<std::size_t>(v)].place.role != GmVoice::Role::Left) continue;
    notes += notes.empty() ? "" : "; ";
    notes += "voices 9 and 10 are not drawn: the song uses nine voices, and its file does not write them";
    // One remark stands for all the voices left out.
    break;
  }
  if (compressed_) {
    notes += notes.empty() ? "" : "; ";
    notes += "time compressed to fit the widest picture (" + std::to_string(MAX_PICTURE_WIDTH) + " pixels): " +
             fixed(pixels_per_second_, 2) + " pixels a second";
  }
  if (!notes.empty()) {
    canvas_.text(left_, top + LEGEND_LINE * (LEGEND_ROWS - 1) + 9.5, 11, TextAnchor::Start, INK,
                 fitted(notes, width_ - LEFT - RIGHT, 11));
  }
}

// Draws the measure lines and second marks not yet drawn up to `tick`, and remembers where it
// stopped, so ticks must not go backward. `including` decides whether a measure starting exactly
// at `tick` is drawn.
void PictureDrawing::grid_to(int32_t tick, bool including) {
  // Each line is drawn before any note that crosses it, as those end later.
  while (ticks_per_measure_ > 0) {
    const int64_t start = int64_t{next_measure_} * ticks_per_measure_;
    // A measure that begins where the song ends is not the song's.
    if (start > tick || (start == tick && !including) || (start >= facts_.end_tick && start > 0)) break;
    // The half pixel lets a line one pixel thick cover exactly one column: 100.7 becomes 100.5,
    // which covers 100 to 101.
    const double x = std::floor(x_of(clock_.seconds_at(static_cast<int32_t>(start)))) + 0.5;
    // Measured from the last line drawn, not the last measure: with measures 2 pixels apart, every
    // second one gets a line.
    if (x - last_measure_x_ >= MEASURE_LINE_ROOM) {
      canvas_.line(x, plot_top_ - 2, x, plot_bottom_, 1, GRID, 1.0);
      last_measure_x_ = x;
    }
    if (x - last_number_x_ >= MEASURE_NUMBER_ROOM) {
      canvas_.text(x + 2, plot_top_ - 4, 10, TextAnchor::Start, INK, std::to_string(next_measure_ + 1));
      last_number_x_ = x;
    }
    ++next_measure_;
  }
  const double until = clock_.seconds_at(tick);
  // Each mark is a multiple of the step, so rounding errors do not add up; the 1e-9 keeps a mark
  // that falls exactly on `until`.
  while (next_second_mark_ * seconds_step_ <= until + 1e-9) {
    const double seconds = next_second_mark_ * seconds_step_;
    const double x = std::floor(x_of(seconds)) + 0.5;
    canvas_.line(x, plot_bottom_, x, plot_bottom_ + 5, 1, INK, 1.0);
    canvas_.text(x, plot_bottom_ + 16, 10, TextAnchor::Middle, INK, seconds_text(seconds));
    ++next_second_mark_;
  }
}

void PictureDrawing::at(int16_t tick) {
  // Comes before the tick's own events, so the lines up to here are placed at the tempo that held
  // until now.
  grid_to(tick, true);
  clock_.at(tick);
}

void PictureDrawing::bend_line(int voice, double now) {
  Sounding& sounding = sounding_[static_cast<std::size_t>(voice)];
  // A bend of 1.0 is the unbent pitch and gets no line.
  if (!sounding.on || sounding.bend == 1.0f || now <= sounding.bend_from) return;
  // Above the note's row, higher for a bend up and lower for a bend down.
  const double bend = std::clamp(static_cast<double>(sounding.bend) - 1.0, -1.0, 1.0);
  // A bend of 1.5 lies half a row higher than the unbent level, and one of 2.0 or more a whole
  // row.
  const double y = row_top(voice, sounding.key) - 1.5 - bend * row_height(voice);
  canvas_.line(x_of(sounding.bend_from), y, x_of(now), y, 1, VOICE_COLOURS[static_cast<std::size_t>(voice)], 1.0);
}

// Draws the voice's sounding note up to `now`; without one it does nothing, so callers need not
// check.
void PictureDrawing::end_note(int voice, double now) {
  Sounding& sounding = sounding_[static_cast<std::size_t>(voice)];
  if (!sounding.on) return;
  // While the note is still on, as bend_line() draws nothing otherwise, and before the rectangle,
  // which is painted over it.
  bend_line(voice, now);
  const double x0 = x_of(sounding.start);
  // A note of no length still shows as one pixel. The height leaves a pixel free between rows.
  const double width = std::max(x_of(now) - x0, 1.0);
  const double height = std::max(row_height(voice) - 1.0, 1.0);
  canvas_.note(x0, row_top(voice, sounding.key), width, height, VOICE_COLOURS[static_cast<std::size_t>(voice)],
               sounding.opacity);
  sounding.on = false;
}

void PictureDrawing::event(const ScheduledEvent& event) {
  if (!event.has_data()) return;
  const int voice = event.voice;
  const double now = clock_.seconds();
  Sounding& sounding = sounding_[static_cast<std::size_t>(voice)];
  const GmVoice& place = facts_.voices[static_cast<std::size_t>(voice)].place;
  switch (event.kind) {
    case EventKind::NoteOn: {
      // A voice plays one note at a time, as its General MIDI channel does.
      end_note(voice, now);
      // Without a volume change the note is drawn at full level.
      const uint8_t level = event.volume_changed ? volume_level(event.volume) : 127;
      // A drum note at volume 0 is left out of the General MIDI file.
      if (place.role == GmVoice::Role::Percussion && event.volume_changed && event.note->velocity <= 0) break;
      sounding.on = true;
      sounding.key = place.role == GmVoice::Role::Melodic ? note_byte(event.note->note) : 0;
      sounding.start = now;
      // The bend itself carries over from earlier notes, but its line must not start before this
      // note.
      sounding.bend_from = now;
      // Fixed for the whole note; a later Volume event does not change it.
      sounding.opacity = opacity_of(level);
      break;
    }
    case EventKind::NoteOff:
      end_note(voice, now);
      break;
    case EventKind::Pitch:
      if (place.role != GmVoice::Role::Melodic) break;
      // Draws the stretch at the old bend before the new value replaces it.
      bend_line(voice, now);
      sounding.bend = event.value->value();
      sounding.bend_from = now;
      break;
    case EventKind::Tempo:
      clock_.tempo(*event.value);
      break;
    case EventKind::Instrument:
    case EventKind::Volume:
    case EventKind::End:
      break;
  }
}

void PictureDrawing::finish(const Scheduler& scheduler) {
  const int32_t end = song_end_tick(scheduler);
  grid_to(end, false);
  const double now = clock_.seconds_at(end);
  // Ends the notes still sounding at the song's end, after the last grid lines so that they lie on
  // top.
  for (int v = 0; v < VOICE_COUNT; ++v) end_note(v, now);
  // The canvas is completed only if it could be begun; either failure leaves `drawn` false.
  setup_.drawn = begun_ && canvas_.finish();
}

}  // namespace tuneweld
