// Draws the application icon once as vectors and writes it as a scalable SVG and as PNGs at the
// sizes desktops look up, so the icon is made from code rather than kept as a hand-drawn binary:
//   icon_maker OUTPUT_DIR   ->  OUTPUT_DIR/scalable/ID.svg, OUTPUT_DIR/NxN/ID.png
// The build runs it; the installed tree gets the files under share/icons/hicolor/.

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr double kCanvas = 256.0;  // the drawing's own units; every output scales from these

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A garage front with its door half raised and a charging bolt, on the studio's dark tile.
void drawIcon(cairo_t* cr) {
    // Tile with a soft vertical gradient.
    cairo_pattern_t* tile = cairo_pattern_create_linear(0, 16, 0, 240);
    cairo_pattern_add_color_stop_rgb(tile, 0, 0.13, 0.17, 0.22);
    cairo_pattern_add_color_stop_rgb(tile, 1, 0.05, 0.07, 0.10);
    roundedRect(cr, 16, 16, 224, 224, 48);
    cairo_set_source(cr, tile);
    cairo_fill(cr);
    cairo_pattern_destroy(tile);

    // Garage outline: a pitched roof over an open bay.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 48, 200);
    cairo_line_to(cr, 48, 104);
    cairo_line_to(cr, 128, 56);
    cairo_line_to(cr, 208, 104);
    cairo_line_to(cr, 208, 200);
    cairo_set_source_rgb(cr, 0.86, 0.90, 0.94);
    cairo_set_line_width(cr, 14);
    cairo_stroke(cr);

    // The overhead door, raised part way: three slats.
    cairo_set_source_rgb(cr, 0.55, 0.62, 0.70);
    for (int i = 0; i < 3; ++i) {
        roundedRect(cr, 72, 112 + i * 18, 112, 12, 4);
        cairo_fill(cr);
    }

    // The charging bolt in the studio accent.
    cairo_move_to(cr, 138, 156);
    cairo_line_to(cr, 112, 196);
    cairo_line_to(cr, 130, 196);
    cairo_line_to(cr, 120, 228);
    cairo_line_to(cr, 150, 184);
    cairo_line_to(cr, 132, 184);
    cairo_line_to(cr, 142, 156);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.08, 0.88, 0.78);
    cairo_fill(cr);
}

bool writeSvg(const std::filesystem::path& path) {
    cairo_surface_t* surface = cairo_svg_surface_create(path.c_str(), kCanvas, kCanvas);
    cairo_t* cr = cairo_create(surface);
    drawIcon(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool writePng(const std::filesystem::path& path, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, size / kCanvas, size / kCanvas);
    drawIcon(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_maker OUTPUT_DIR ICON_NAME\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::string name = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(out / "scalable" / "apps", ec);
    if (ec || !writeSvg(out / "scalable" / "apps" / (name + ".svg"))) {
        std::fprintf(stderr, "icon_maker: cannot write the SVG icon under %s\n", out.c_str());
        return 1;
    }
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::filesystem::path dir = out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(dir, ec);
        if (ec || !writePng(dir / (name + ".png"), size)) {
            std::fprintf(stderr, "icon_maker: cannot write the %dpx icon under %s\n", size, dir.c_str());
            return 1;
        }
    }
    return 0;
}
