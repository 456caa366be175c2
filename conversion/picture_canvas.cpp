// The two canvases of a picture: SVG text written straight into the file,
// and a PNG drawn by the picture module.
#include "conversion/picture_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/standard_output.h"

#include "common/letter_case.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak checker of the checked builds reads these. The font library that
// cairo lays out text with keeps a font pattern of a few hundred bytes it
// never frees, once per run that draws a PNG: its own, not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Without a list of what was suppressed on standard error at the end.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace tuneweld {

std::optional<PictureFormat> picture_format(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  const std::string extension = to_upper(std::string(name.substr(dot + 1)));
  if (extension == "PNG") return PictureFormat::Png;
  if (extension == "SVG") return PictureFormat::Svg;
  return std::nullopt;
}

std::unique_ptr<PictureModule> PictureModule::load(std::string& error) {
  auto loaded = std::unique_ptr<PictureModule>(new PictureModule());
  loaded->module_ = platform::LoadableModule::open(FILE_NAME, error);
  if (!loaded->module_) return nullptr;
  const platform::LoadableModule& module = *loaded->module_;
  auto* interface = reinterpret_cast<decltype(&tuneweld_picture_interface)>(module.symbol("tuneweld_picture_interface"));
  loaded->open = reinterpret_cast<decltype(open)>(module.symbol("tuneweld_picture_open"));
  loaded->band = reinterpret_cast<decltype(band)>(module.symbol("tuneweld_picture_band"));
  loaded->rect = reinterpret_cast<decltype(rect)>(module.symbol("tuneweld_picture_rect"));
  loaded->line = reinterpret_cast<decltype(line)>(module.symbol("tuneweld_picture_line"));
  loaded->text = reinterpret_cast<decltype(text)>(module.symbol("tuneweld_picture_text"));
  loaded->write_band = reinterpret_cast<decltype(write_band)>(module.symbol("tuneweld_picture_write_band"));
  loaded->end = reinterpret_cast<decltype(end)>(module.symbol("tuneweld_picture_end"));
  loaded->close = reinterpret_cast<decltype(close)>(module.symbol("tuneweld_picture_close"));
  if (interface == nullptr || interface() != TUNEWELD_PICTURE_INTERFACE || loaded->open == nullptr ||
      loaded->band == nullptr || loaded->rect == nullptr || loaded->line == nullptr || loaded->text == nullptr ||
      loaded->write_band == nullptr || loaded->end == nullptr || loaded->close == nullptr) {
    error = module.path() + ": not a picture module of this version of the program";
    return nullptr;
  }
  return loaded;
}

namespace {

// A number of pixels as SVG takes it: rounded to two decimals, without
// trailing zeros. Made by hand, as a picture of a long song writes millions.
std::string number(double value) {
  const bool negative = value < 0;
  const auto hundredths = static_cast<int64_t>(std::llround((negative ? -value : value) * 100.0));
  std::string shown;
  if (negative && hundredths != 0) shown += '-';
  shown += std::to_string(hundredths / 100);
  const int64_t fraction = hundredths % 100;
  if (fraction != 0) {
    shown += '.';
    shown += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) shown += static_cast<char>('0' + fraction % 10);
  }
  return shown;
}

std::string colour_text(uint32_t colour) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text = "#";
  for (int shift = 20; shift >= 0; shift -= 4) text += DIGITS[(colour >> shift) & 0xF];
  return text;
}

class SvgCanvas final : public PictureCanvas {
 public:
  explicit SvgCanvas(platform::File& file) : file_(file) {}

  bool begin(int width, int height, uint32_t background) override {
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
        std::to_string(width) + " " + std::to_string(height) +
        "\" font-family=\"sans-serif\" shape-rendering=\"crispEdges\">\n");
    rect(0, 0, width, height, background);
    return true;
  }
  void note(double x, double y, double width, double height, uint32_t colour, double opacity) override {
    put("<rect class=\"note\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) +
        "\" height=\"" + number(height) + "\" fill=\"" + colour_text(colour) + "\" fill-opacity=\"" +
        number(opacity) + "\"/>\n");
  }
  void rect(double x, double y, double width, double height, uint32_t colour) override {
    put("<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" +
        number(height) + "\" fill=\"" + colour_text(colour) + "\"/>\n");
  }
  void line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour,
            double opacity) override {
    put("<line x1=\"" + number(x0) + "\" y1=\"" + number(y0) + "\" x2=\"" + number(x1) + "\" y2=\"" + number(y1) +
        "\" stroke=\"" + colour_text(colour) + "\" stroke-width=\"" + number(thickness) + "\" stroke-opacity=\"" +
        number(opacity) + "\"/>\n");
  }
  void text(double x, double y, double size, TextAnchor anchor, uint32_t colour, std::string_view text) override {
    static constexpr const char* ANCHORS[] = {"start", "middle", "end"};
    std::string escaped;
    for (const char c : text) {
      switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c; break;
      }
    }
    put("<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" + number(size) + "\" text-anchor=\"" +
        ANCHORS[static_cast<int>(anchor)] + "\" fill=\"" + colour_text(colour) + "\">" + escaped + "</text>\n");
  }
  bool finish() override {
    put("</svg>\n");
    return !file_.write_failed();
  }

 private:
  void put(const std::string& text) { file_.write(text.data(), text.size()); }

  platform::File& file_;
};

// The drawing calls of a PNG, each kept in the bands of rows it meets:
// per band a chain of blocks in a temporary file, each block the offset of
// the band's next one (-1 for none) and then the calls' bytes. A band's
// first block is at its index times the block's size; each further one is
// taken at the file's end when the one before is full.
class BandedCalls {
 public:
  static constexpr std::size_t HEADER = sizeof(int64_t);
  static constexpr std::size_t ROOM = PNG_CALL_BLOCK - HEADER;

  bool start(int bands) {
    int error = 0;
    file_ = platform::anonymous_temporary_file(error);
    if (!file_.is_open()) return false;
    bands_.assign(static_cast<std::size_t>(bands), Band{});
    blocks_.assign(static_cast<std::size_t>(bands) * PNG_CALL_BLOCK, 0);
    for (std::size_t b = 0; b < bands_.size(); ++b) bands_[b].at = static_cast<int64_t>(b * PNG_CALL_BLOCK);
    end_ = static_cast<int64_t>(bands_.size() * PNG_CALL_BLOCK);
    return true;
  }

  void append(int band, const uint8_t* bytes, std::size_t count) {
    Band& into = bands_[static_cast<std::size_t>(band)];
    uint8_t* block = blocks_.data() + static_cast<std::size_t>(band) * PNG_CALL_BLOCK;
    into.length += static_cast<int64_t>(count);
    while (count > 0) {
      const std::size_t n = std::min(count, ROOM - into.fill);
      std::memcpy(block + HEADER + into.fill, bytes, n);
      into.fill += n;
      bytes += n;
      count -= n;
      if (into.fill == ROOM) {
        const int64_t next = end_;
        end_ += static_cast<int64_t>(PNG_CALL_BLOCK);
        write_block(into.at, block, next);
        into.at = next;
        into.fill = 0;
      }
    }
  }

  // Writes out the blocks still in memory; false when the file failed.
  bool close() {
    for (std::size_t b = 0; b < bands_.size(); ++b) write_block(bands_[b].at, blocks_.data() + b * PNG_CALL_BLOCK, -1);
    blocks_ = std::vector<uint8_t>();
    return file_.flush();
  }

  // Reads a band's calls back, in the order they were made.
  class Reader {
   public:
    Reader(BandedCalls& calls, int band)
        : calls_(calls),
          next_(static_cast<int64_t>(band) * static_cast<int64_t>(PNG_CALL_BLOCK)),
          left_(calls.bands_[static_cast<std::size_t>(band)].length) {}

    bool empty() const { return left_ == 0; }
    // False when the file holds fewer bytes than were kept.
    bool take(void* destination, std::size_t count) {
      if (static_cast<int64_t>(count) > left_) return false;
      auto* out = static_cast<uint8_t*>(destination);
      while (count > 0) {
        if (used_ == ROOM && !load()) return false;
        const std::size_t n = std::min(count, ROOM - used_);
        std::memcpy(out, calls_.block_.data() + HEADER + used_, n);
        used_ += n;
        out += n;
        count -= n;
        left_ -= static_cast<int64_t>(n);
      }
      return true;
    }

   private:
    bool load() {
      if (next_ < 0 || !calls_.file_.seek(next_)) return false;
      if (calls_.file_.read_uncached(calls_.block_.data(), PNG_CALL_BLOCK) != static_cast<long>(PNG_CALL_BLOCK)) {
        return false;
      }
      std::memcpy(&next_, calls_.block_.data(), HEADER);
      used_ = 0;
      return true;
    }

    BandedCalls& calls_;
    int64_t next_;
    int64_t left_;
    std::size_t used_ = ROOM;
  };

 private:
  struct Band {
    int64_t at = 0;        // where the block in memory goes in the file
    std::size_t fill = 0;  // its bytes of calls
    int64_t length = 0;    // the band's bytes of calls in all
  };

  void write_block(int64_t at, uint8_t* block, int64_t next) {
    std::memcpy(block, &next, HEADER);
    if (file_.seek(at)) file_.write(block, PNG_CALL_BLOCK);
  }

  platform::File file_;
  std::vector<Band> bands_;
  std::vector<uint8_t> blocks_;  // the block being filled of each band
  std::vector<uint8_t> block_ = std::vector<uint8_t>(PNG_CALL_BLOCK);  // the one being read back
  int64_t end_ = 0;
};

// The numbers of a kept call are floats: at the widest picture they are
// within a 2000th of a pixel of the doubles drawn, finer than the 256th of
// a pixel that cairo places shapes to, in half the bytes.
class ModuleCanvas final : public PictureCanvas {
 public:
  ModuleCanvas(platform::File& file, const PictureModule& module) : file_(file), module_(module) {}

  bool begin(int width, int height, uint32_t background) override {
    width_ = width;
    height_ = height;
    background_ = background;
    bands_ = (height + PNG_BAND_ROWS - 1) / PNG_BAND_ROWS;
    started_ = width > 0 && height > 0 && calls_.start(bands_);
    return started_;
  }
  void note(double x, double y, double width, double height, uint32_t colour, double opacity) override {
    fill(x, y, width, height, colour, opacity);
  }
  void rect(double x, double y, double width, double height, uint32_t colour) override {
    fill(x, y, width, height, colour, 1.0);
  }
  void line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour,
            double opacity) override {
    if (!started_) return;
    call_.clear();
    put(Kind::Line);
    for (const double value : {x0, y0, x1, y1, thickness, opacity}) put(static_cast<float>(value));
    put(colour);
    keep(std::min(y0, y1) - thickness / 2, std::max(y0, y1) + thickness / 2);
  }
  void text(double x, double y, double size, TextAnchor anchor, uint32_t colour, std::string_view text) override {
    if (!started_) return;
    call_.clear();
    put(Kind::Text);
    for (const double value : {x, y, size}) put(static_cast<float>(value));
    put(colour);
    put(static_cast<uint32_t>(anchor));
    put(static_cast<uint32_t>(text.size()));
    const std::size_t at = call_.size();
    call_.resize(at + text.size());
    if (!text.empty()) std::memcpy(call_.data() + at, text.data(), text.size());
    // From above the tallest letter to below the deepest.
    keep(y - 1.25 * size, y + 0.5 * size);
  }
  bool finish() override {
    if (!started_) return false;
    started_ = false;  // the calls are drawn once
    if (!calls_.close()) return false;
    void* picture = module_.open(width_, height_, PNG_BAND_ROWS, background_, &ModuleCanvas::take, &file_);
    if (picture == nullptr) return false;
    bool whole = true;
    for (int band = 0; whole && band < bands_; ++band) {
      module_.band(picture, band * PNG_BAND_ROWS);
      whole = replay(picture, band) && module_.write_band(picture) == 0;
    }
    whole = whole && module_.end(picture) == 0;
    module_.close(picture);
    return whole && !file_.write_failed();
  }

 private:
  enum class Kind : uint8_t { Rect, Line, Text };

  void fill(double x, double y, double width, double height, uint32_t colour, double opacity) {
    if (!started_) return;
    call_.clear();
    put(Kind::Rect);
    for (const double value : {x, y, width, height, opacity}) put(static_cast<float>(value));
    put(colour);
    keep(std::min(y, y + height), std::max(y, y + height));
  }

  template <typename Value>
  void put(Value value) {
    const std::size_t at = call_.size();
    call_.resize(at + sizeof(Value));
    std::memcpy(call_.data() + at, &value, sizeof(Value));
  }

  // The call made, in every band that the rows from `top` to `bottom` meet:
  // those of the pixels the shape covers, even in part (cairo blends what it
  // covers of a pixel, and touches no pixel it does not cover), with a
  // 256th of a pixel more on each side against rounding.
  void keep(double top, double bottom) {
    if (!(top <= bottom)) return;
    const double first = std::floor(std::floor(top - 1.0 / 256) / PNG_BAND_ROWS);
    const double last = std::floor((std::ceil(bottom + 1.0 / 256) - 1) / PNG_BAND_ROWS);
    if (last < 0 || first >= bands_) return;
    const int from = first < 0 ? 0 : static_cast<int>(first);
    const int to = last >= bands_ ? bands_ - 1 : static_cast<int>(last);
    for (int band = from; band <= to; ++band) calls_.append(band, call_.data(), call_.size());
  }

  // The band's calls into the module; false when they could not be read.
  bool replay(void* picture, int band) {
    BandedCalls::Reader reader(calls_, band);
    while (!reader.empty()) {
      Kind kind{};
      if (!reader.take(&kind, sizeof kind)) return false;
      switch (kind) {
        case Kind::Rect: {
          float v[5];
          uint32_t colour = 0;
          if (!reader.take(v, sizeof v) || !reader.take(&colour, sizeof colour)) return false;
          module_.rect(picture, v[0], v[1], v[2], v[3], colour, v[4]);
          break;
        }
        case Kind::Line: {
          float v[6];
          uint32_t colour = 0;
          if (!reader.take(v, sizeof v) || !reader.take(&colour, sizeof colour)) return false;
          module_.line(picture, v[0], v[1], v[2], v[3], v[4], colour, v[5]);
          break;
        }
        case Kind::Text: {
          float v[3];
          uint32_t numbers[3];  // colour, anchor, length
          if (!reader.take(v, sizeof v) || !reader.take(numbers, sizeof numbers)) return false;
          text_.resize(numbers[2]);
          if (!reader.take(text_.data(), text_.size())) return false;
          module_.text(picture, v[0], v[1], v[2], static_cast<int>(numbers[1]), numbers[0], text_.c_str());
          break;
        }
        default:
          return false;
      }
    }
    return true;
  }

  // The module's bytes into the picture's file.
  static int take(void* context, const unsigned char* bytes, unsigned int length) {
    auto* file = static_cast<platform::File*>(context);
    return file->write(bytes, length) == static_cast<long>(length) ? 0 : 1;
  }

  platform::File& file_;
  const PictureModule& module_;
  BandedCalls calls_;
  std::vector<uint8_t> call_;  // the call being kept
  std::string text_;           // the text of the call being replayed
  int width_ = 0;
  int height_ = 0;
  int bands_ = 0;
  uint32_t background_ = 0;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<PictureCanvas> make_picture_canvas(PictureFormat format, platform::File& file,
                                                   const PictureModule* module) {
  if (format == PictureFormat::Png) return std::make_unique<ModuleCanvas>(file, *module);
  return std::make_unique<SvgCanvas>(file);
}

}  // namespace tuneweld
