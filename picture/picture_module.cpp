// The picture module: the drawing calls of a PNG picture, made with cairo on
// an image surface of one band of rows, whose rows libpng writes as each
// band is done. Text is laid out with FreeType from the DejaVu Sans file
// itself, without the system's font configuration; cairo's own choice of a
// sans-serif font is taken only when that file cannot be read.
#include "picture/picture_module.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <dlfcn.h>
#include <ft2build.h>
#include <png.h>
#include FT_FREETYPE_H

#include <csetjmp>
#include <cstdlib>

namespace {

constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Made zeroed by calloc.
struct Picture {
  cairo_t* cr;
  png_structp png;
  png_infop info;
  int width;
  int height;
  int band_rows;
  int top;
  uint32_t background;
  tuneweld_picture_sink sink;
  void* context;
};

void set_colour(cairo_t* cr, uint32_t colour, double opacity) {
  cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                        opacity);
}

// Keeps this module, and with it cairo and the libraries it loaded, mapped
// until the process ends: what they set up when loaded and their caches of
// fonts live in their own static data, which unloading them would leave
// behind unreachable, and unloading cairo is not safe.
void stay_loaded() {
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  Dl_info self;
  if (dladdr(reinterpret_cast<void*>(&stay_loaded), &self) != 0 && self.dli_fname != nullptr) {
    // A second reference that is never closed, to a module that stays.
    (void)dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// The font of every text, made once and kept with the module: DejaVu Sans
// through FreeType; null when its file cannot be read.
cairo_font_face_t* font_face() {
  static bool tried = false;
  static FT_Library library = nullptr;
  static cairo_font_face_t* face = nullptr;
  if (tried) return face;
  tried = true;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FT_Face loaded = nullptr;
  if (FT_New_Face(library, FONT_FILE, 0, &loaded) != 0) return nullptr;
  cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(loaded, 0);
  static cairo_user_data_key_t key;
  if (cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(made, &key, loaded, [](void* held) { FT_Done_Face(static_cast<FT_Face>(held)); }) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(made);
    FT_Done_Face(loaded);
    return nullptr;
  }
  face = made;
  return face;
}

// libpng's failures end the call that met them (through its jump buffer),
// with nothing printed.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

void png_take(png_structp png, png_bytep bytes, png_size_t length) {
  const auto* picture = static_cast<const Picture*>(png_get_io_ptr(png));
  if (picture->sink(picture->context, bytes, static_cast<unsigned int>(length)) != 0) png_error(png, "not written");
}
void png_flush_nothing(png_structp) {}

// The PNG's header, and how libpng takes cairo's pixels: 32 bits each, the
// red, green and blue of 0x00RRGGBB in the machine's order, the unused
// byte dropped, so that the file has three channels.
bool start_png(Picture& picture) {
  png_structp png = picture.png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &picture, png_take, png_flush_nothing);
  png_set_IHDR(png, picture.info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A smaller deflate window and hash than zlib's defaults: about 200 KiB
  // less held while the rows are written, for a file 0.4 % larger.
  png_set_compression_window_bits(png, 13);
  png_set_compression_mem_level(png, 6);
  png_write_info(png, picture.info);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
  png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
  return true;
}

bool write_rows(Picture& picture, unsigned char* pixels, int stride, int rows) {
  png_structp png = picture.png;
  if (setjmp(png_jmpbuf(png))) return false;
  for (int row = 0; row < rows; ++row) png_write_row(png, pixels + static_cast<long>(row) * stride);
  return true;
}

bool end_png(Picture& picture) {
  png_structp png = picture.png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, picture.info);
  return true;
}

void free_picture(Picture* picture) {
  if (picture->png != nullptr) png_destroy_write_struct(&picture->png, picture->info != nullptr ? &picture->info : nullptr);
  if (picture->cr != nullptr) cairo_destroy(picture->cr);
  std::free(picture);
}

}  // namespace

extern "C" {

// The program asks first, as it loads the module.
int tuneweld_picture_interface(void) {
  stay_loaded();
  return TUNEWELD_PICTURE_INTERFACE;
}

void* tuneweld_picture_open(int width, int height, int band_rows, uint32_t background, tuneweld_picture_sink sink,
                            void* context) {
  if (width <= 0 || height <= 0 || band_rows <= 0) return nullptr;
  // From the C library, as all the module holds: the module links no C++
  // runtime of its own.
  auto* picture = static_cast<Picture*>(std::calloc(1, sizeof(Picture)));
  if (picture == nullptr) return nullptr;
  picture->width = width;
  picture->height = height;
  picture->band_rows = band_rows;
  picture->background = background;
  picture->sink = sink;
  picture->context = context;
  // No alpha: the picture is opaque, and its PNG has three channels.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, band_rows);
  picture->cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context keeps it
  if (cairo_status(picture->cr) != CAIRO_STATUS_SUCCESS) {
    free_picture(picture);
    return nullptr;
  }
  if (cairo_font_face_t* face = font_face()) {
    cairo_set_font_face(picture->cr, face);
  } else {
    cairo_select_font_face(picture->cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  picture->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (picture->png != nullptr) picture->info = png_create_info_struct(picture->png);
  if (picture->info == nullptr || !start_png(*picture)) {
    free_picture(picture);
    return nullptr;
  }
  return picture;
}

void tuneweld_picture_band(void* handle, int top) {
  auto* picture = static_cast<Picture*>(handle);
  picture->top = top;
  cairo_t* cr = picture->cr;
  cairo_identity_matrix(cr);
  set_colour(cr, picture->background, 1.0);
  cairo_paint(cr);
  cairo_translate(cr, 0, -top);
}

void tuneweld_picture_rect(void* handle, double x, double y, double width, double height, uint32_t colour,
                           double opacity) {
  cairo_t* cr = static_cast<Picture*>(handle)->cr;
  set_colour(cr, colour, opacity);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

void tuneweld_picture_line(void* handle, double x0, double y0, double x1, double y1, double thickness,
                           uint32_t colour, double opacity) {
  cairo_t* cr = static_cast<Picture*>(handle)->cr;
  set_colour(cr, colour, opacity);
  cairo_set_line_width(cr, thickness);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void tuneweld_picture_text(void* handle, double x, double y, double size, int anchor, uint32_t colour,
                           const char* text) {
  cairo_t* cr = static_cast<Picture*>(handle)->cr;
  set_colour(cr, colour, 1.0);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  const double shift = anchor == 1 ? extents.x_advance / 2 : anchor == 2 ? extents.x_advance : 0.0;
  cairo_move_to(cr, x - shift, y);
  cairo_show_text(cr, text);
}

int tuneweld_picture_write_band(void* handle) {
  auto* picture = static_cast<Picture*>(handle);
  if (cairo_status(picture->cr) != CAIRO_STATUS_SUCCESS) return 1;
  cairo_surface_t* surface = cairo_get_target(picture->cr);
  cairo_surface_flush(surface);
  int rows = picture->height - picture->top;
  if (rows > picture->band_rows) rows = picture->band_rows;
  if (rows <= 0) return 1;
  return write_rows(*picture, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface), rows) ? 0
                                                                                                                   : 1;
}

int tuneweld_picture_end(void* handle) { return end_png(*static_cast<Picture*>(handle)) ? 0 : 1; }

void tuneweld_picture_close(void* handle) { free_picture(static_cast<Picture*>(handle)); }
}
