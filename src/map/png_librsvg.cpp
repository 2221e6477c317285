// PNG maps through librsvg, which draws the SVG with cairo: the renderer
// that GNOME and most Linux desktops draw SVG with, linked rather than run
// as a program so that no search of PATH decides what draws the map.
#include <librsvg/rsvg.h>

#include <cairo.h>

#include "map/map.h"

namespace {

cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool png_renderer_available() { return true; }

bool render_png(const MapPicture &picture, std::string &png, std::string &error) {
  GError *failure = nullptr;
  RsvgHandle *handle = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(picture.svg.data()), picture.svg.size(), &failure);
  if (handle == nullptr) {
    error = failure != nullptr ? failure->message : "the SVG does not read";
    if (failure != nullptr) g_error_free(failure);
    return false;
  }
  cairo_surface_t *surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  cairo_t *cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(picture.width),
                               static_cast<double>(picture.height)};
  bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &failure) != 0;
  if (!drawn) {
    error = failure != nullptr ? failure->message : "librsvg could not draw the SVG";
    if (failure != nullptr) g_error_free(failure);
  }
  cairo_destroy(cr);
  if (drawn) {
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface, append_bytes, &png);
    if (written != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(written);
      drawn = false;
    }
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return drawn;
}
