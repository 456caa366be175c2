// The picture module: the drawing calls of a PNG picture, made with cairo on
// an image surface of the picture's size, which the program bounds.
#include "picture/picture_module.h"

#include <cairo.h>
#include <dlfcn.h>

namespace {

void set_colour(cairo_t* cr, uint32_t colour, double opacity) {
  cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                        opacity);
}

struct Sink {
  tuneweld_picture_sink write;
  void* context;
};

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

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  const Sink* sink = static_cast<const Sink*>(closure);
  return sink->write(sink->context, data, length) == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

extern "C" {

// The program asks first, as it loads the module.
int tuneweld_picture_interface(void) {
  stay_loaded();
  return TUNEWELD_PICTURE_INTERFACE;
}

void* tuneweld_picture_open(int width, int height, uint32_t background) {
  // No alpha: the picture is opaque, and its PNG has three channels.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context keeps it
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  set_colour(cr, background, 1.0);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  return cr;
}

void tuneweld_picture_rect(void* picture, double x, double y, double width, double height, uint32_t colour,
                           double opacity) {
  cairo_t* cr = static_cast<cairo_t*>(picture);
  set_colour(cr, colour, opacity);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

void tuneweld_picture_line(void* picture, double x0, double y0, double x1, double y1, double thickness,
                           uint32_t colour, double opacity) {
  cairo_t* cr = static_cast<cairo_t*>(picture);
  set_colour(cr, colour, opacity);
  cairo_set_line_width(cr, thickness);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void tuneweld_picture_text(void* picture, double x, double y, double size, int anchor, uint32_t colour,
                           const char* text) {
  cairo_t* cr = static_cast<cairo_t*>(picture);
  set_colour(cr, colour, 1.0);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text, &extents);
  const double shift = anchor == 1 ? extents.x_advance / 2 : anchor == 2 ? extents.x_advance : 0.0;
  cairo_move_to(cr, x - shift, y);
  cairo_show_text(cr, text);
}

int tuneweld_picture_write_png(void* picture, tuneweld_picture_sink sink, void* context) {
  cairo_t* cr = static_cast<cairo_t*>(picture);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return 1;
  cairo_surface_t* surface = cairo_get_target(cr);
  cairo_surface_flush(surface);
  Sink destination{sink, context};
  return cairo_surface_write_to_png_stream(surface, write_to_sink, &destination) == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

void tuneweld_picture_close(void* picture) { cairo_destroy(static_cast<cairo_t*>(picture)); }
}
