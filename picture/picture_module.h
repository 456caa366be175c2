// The entry points of the picture module (tuneweld-picture.so), which draws
// a PNG picture with cairo. The program loads it only for a picture it
// draws as PNG, so that no other run maps cairo and the libraries it links.
//
// The picture is drawn in bands of rows, top to bottom: the program opens
// the picture, then for each band starts it, draws into it everything that
// meets its rows and writes it, and at the end completes the file. Only a
// band's pixels are held at a time, so the memory does not grow with the
// picture's width.
//
// Only plain data crosses: numbers, a C string and a function pointer, since
// the program and the module may each link their own copy of the C++
// runtime. Colours are 0xRRGGBB; coordinates are in pixels from the
// top-left corner of the whole picture.
#pragma once

#include <stdint.h>

extern "C" {

// The module's interface version; the program refuses a module of another.
#define TUNEWELD_PICTURE_INTERFACE 2
int tuneweld_picture_interface(void);

// Receives the PNG bytes; answers 0 for bytes taken.
typedef int (*tuneweld_picture_sink)(void* context, const unsigned char* bytes, unsigned int length);

// A picture of `width` by `height` pixels on `background`, drawn in bands of
// `band_rows` rows and handed as PNG bytes to `sink`; null when its pixels
// or its writer cannot be had.
void* tuneweld_picture_open(int width, int height, int band_rows, uint32_t background, tuneweld_picture_sink sink,
                            void* context);
// Starts the band whose first row is `top` (a multiple of `band_rows`, the
// bands in order): its rows are the background again.
void tuneweld_picture_band(void* picture, int top);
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
// Writes the band's rows (those of the picture) to the sink; 0 when they
// were taken, non-zero when drawing or the sink failed.
int tuneweld_picture_write_band(void* picture);
// Completes the PNG after its last band; 0 when the whole picture was
// handed, non-zero otherwise.
int tuneweld_picture_end(void* picture);
// Frees the picture.
void tuneweld_picture_close(void* picture);
}
