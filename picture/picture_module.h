// The entry points of the picture module (tuneweld-picture.so), which draws
// a PNG picture with cairo. The program loads it only for a picture it
// draws as PNG, so that no other run maps cairo and the libraries it links.
//
// Only plain data crosses: numbers, a C string and a function pointer, since
// the program and the module may each link their own copy of the C++
// runtime. Colours are 0xRRGGBB; coordinates are in pixels from the
// top-left corner.
#pragma once

#include <stdint.h>

extern "C" {

// The module's interface version; the program refuses a module of another.
#define TUNEWELD_PICTURE_INTERFACE 1
int tuneweld_picture_interface(void);

// A picture of `width` by `height` pixels filled with `background`; null
// when its pixels cannot be had.
void* tuneweld_picture_open(int width, int height, uint32_t background);
// A filled rectangle, its colour over what is below at `opacity` (0 to 1).
void tuneweld_picture_rect(void* picture, double x, double y, double width, double height, uint32_t colour,
                           double opacity);
// A straight line `thickness` wide.
void tuneweld_picture_line(void* picture, double x0, double y0, double x1, double y1, double thickness,
                           uint32_t colour, double opacity);
// One line of text (UTF-8) on the baseline `y`, `size` pixels high, starting
// at `x` (`anchor` 0), centred on it (1) or ending at it (2).
void tuneweld_picture_text(void* picture, double x, double y, double size, int anchor, uint32_t colour,
                           const char* text);
// Hands the picture as PNG bytes to `sink`, which answers 0 for bytes taken.
// 0 when the whole picture was handed; non-zero when drawing or `sink` failed.
typedef int (*tuneweld_picture_sink)(void* context, const unsigned char* bytes, unsigned int length);
int tuneweld_picture_write_png(void* picture, tuneweld_picture_sink sink, void* context);
// Frees the picture.
void tuneweld_picture_close(void* picture);
}
