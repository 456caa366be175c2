// Where a picture of a song is drawn: an SVG file written as the drawing
// goes, or a PNG drawn by the picture module (cairo, loaded on demand) and
// written at the end. The drawing calls are the same for both, so both
// formats show the same picture.
//
// A PNG is drawn in bands of PNG_BAND_ROWS rows, so that only one band's
// pixels are held. Its drawing calls are kept until the end in a temporary
// file with no name, each one in the band or bands of rows it meets: the
// file holds a chain of blocks for each band, of which only the one being
// filled is in memory. At the end each band's calls go to the module, band
// by band, in the order they were made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "picture/picture_module.h"
#include "platform/file.h"
#include "platform/loadable_module.h"

namespace tuneweld {

// The size of a picture: PICTURE_HEIGHT high; a song of up to a minute
// across the width asked for (by default DEFAULT_PICTURE_WIDTH), a longer
// one at a minute's scale, up to MAX_PICTURE_WIDTH.
inline constexpr int PICTURE_HEIGHT = 900;
inline constexpr int DEFAULT_PICTURE_WIDTH = 1600;
inline constexpr int MIN_PICTURE_WIDTH = 640;
inline constexpr int MAX_PICTURE_WIDTH = 8192;
// The rows of a band of a PNG picture; the bytes of a block of a band's
// drawing calls in their temporary file.
inline constexpr int PNG_BAND_ROWS = 8;
inline constexpr std::size_t PNG_CALL_BLOCK = 1024;

enum class PictureFormat : uint8_t { Png, Svg };

// The format a picture named `name` is written in, by its extension (in
// either case); none for any other.
std::optional<PictureFormat> picture_format(std::string_view name);

// How a piece of the text is placed on its point.
enum class TextAnchor : uint8_t { Start, Middle, End };

class PictureCanvas {
 public:
  virtual ~PictureCanvas() = default;
  // The picture's size and its background; before any other call.
  virtual bool begin(int width, int height, uint32_t background) = 0;
  // A note of the song (in SVG the one kind of rectangle of class "note"),
  // or any other filled rectangle.
  virtual void note(double x, double y, double width, double height, uint32_t colour, double opacity) = 0;
  virtual void rect(double x, double y, double width, double height, uint32_t colour) = 0;
  virtual void line(double x0, double y0, double x1, double y1, double thickness, uint32_t colour,
                    double opacity) = 0;
  // `text` is printable ASCII.
  virtual void text(double x, double y, double size, TextAnchor anchor, uint32_t colour, std::string_view text) = 0;
  // Completes the picture in its file; false when it could not be made whole.
  virtual bool finish() = 0;
};

// The entry points of the picture module.
class PictureModule {
 public:
  static constexpr const char* FILE_NAME = "tuneweld-picture.so";

  // The module, loaded; nothing and `error` set when it cannot be.
  static std::unique_ptr<PictureModule> load(std::string& error);

  // Typed as picture/picture_module.h declares them.
  decltype(&tuneweld_picture_open) open = nullptr;
  decltype(&tuneweld_picture_band) band = nullptr;
  decltype(&tuneweld_picture_rect) rect = nullptr;
  decltype(&tuneweld_picture_line) line = nullptr;
  decltype(&tuneweld_picture_text) text = nullptr;
  decltype(&tuneweld_picture_write_band) write_band = nullptr;
  decltype(&tuneweld_picture_end) end = nullptr;
  decltype(&tuneweld_picture_close) close = nullptr;

 private:
  std::unique_ptr<platform::LoadableModule> module_;
};

// The canvas of `format` writing into `file`; `module` for PNG.
std::unique_ptr<PictureCanvas> make_picture_canvas(PictureFormat format, platform::File& file,
                                                   const PictureModule* module);

}  // namespace tuneweld
