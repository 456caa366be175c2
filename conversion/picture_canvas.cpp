// The two canvases of a picture: SVG text written straight into the file,
// and a PNG drawn by the picture module.
#include "conversion/picture_canvas.h"

#include <cmath>
#include <cstdint>
#include <optional>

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
  loaded->rect = reinterpret_cast<decltype(rect)>(module.symbol("tuneweld_picture_rect"));
  loaded->line = reinterpret_cast<decltype(line)>(module.symbol("tuneweld_picture_line"));
  loaded->text = reinterpret_cast<decltype(text)>(module.symbol("tuneweld_picture_text"));
  loaded->write_png = reinterpret_cast<decltype(write_png)>(module.symbol("tuneweld_picture_write_png"));
  loaded->close = reinterpret_cast<decltype(close)>(module.symbol("tuneweld_picture_close"));
  if (interface == nullptr || interface() != TUNEWELD_PICTURE_INTERFACE || loaded->open == nullptr || loaded->rect == nullptr ||
      loaded->line == nullptr || loaded->text == nullptr || loaded->write_png == nullptr ||
      loaded->close == nullptr) {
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

class ModuleCanvas final : public PictureCanvas {
 public:
  ModuleCanvas(platform::File& file, const PictureModule& module) : file_(file), module_(module) {}
  ~ModuleCanvas() override {
    if (picture_ != nullptr) module_.close(picture_);
  }

  bool begin(int width, int height, uint32_t background) override {
    picture_ = module_.open(width, height, background);
    return picture_ != nullptr;
  }
  void note(double x, double y, double width, double height, uint32_t colour, double opacity) override {
    if (picture_ != nullptr) module_.rect(picture_, x, y, width, height, colour, opacity);
  }
  void rect(double x, double y, double width, double height, uint32_t colour) override {
    if (picture_ != nullptr) module_.rect(picture_, x, y, width, height, colour, 1.0);
  }
  void line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour,
            double opacity) override {
    if (picture_ != nullptr) module_.line(picture_, x0, y0, x1, y1, thickness, colour, opacity);
  }
  void text(double x, double y, double size, TextAnchor anchor, uint32_t colour, std::string_view text) override {
    if (picture_ != nullptr) {
      module_.text(picture_, x, y, size, static_cast<int>(anchor), colour, std::string(text).c_str());
    }
  }
  bool finish() override {
    if (picture_ == nullptr) return false;
    const int failed = module_.write_png(picture_, &ModuleCanvas::take, &file_);
    module_.close(picture_);
    picture_ = nullptr;
    return failed == 0 && !file_.write_failed();
  }

 private:
  // The module's bytes into the picture's file.
  static int take(void* context, const unsigned char* bytes, unsigned int length) {
    auto* file = static_cast<platform::File*>(context);
    return file->write(bytes, length) == static_cast<long>(length) ? 0 : 1;
  }

  platform::File& file_;
  const PictureModule& module_;
  void* picture_ = nullptr;
};

}  // namespace

std::unique_ptr<PictureCanvas> make_picture_canvas(PictureFormat format, platform::File& file,
                                                   const PictureModule* module) {
  if (format == PictureFormat::Png) return std::make_unique<ModuleCanvas>(file, *module);
  return std::make_unique<SvgCanvas>(file);
}

}  // namespace tuneweld
