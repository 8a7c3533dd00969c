// Rock Splitter's icon: the drawings for small and large sizes, their rasterisation (four by four
// samples a pixel) and the scalable SVG form. Depends on the engine's image.
#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSamplesPerSide = 4;
constexpr float kPi = 3.14159265f;
constexpr int kSvgSide = 256;

// A rock as the game draws it: corners at equal angles, each at its own share of the radius.
std::vector<IconPoint> rock(float cx, float cy, float radius, std::vector<float> distances, float turn) {
    std::vector<IconPoint> corners;
    const int n = static_cast<int>(distances.size());
    for (int i = 0; i < n; ++i) {
        const float a = turn + 2.0f * kPi * i / n;
        corners.push_back(
            {cx + radius * distances[i] * std::cos(a), cy + radius * distances[i] * std::sin(a)});
    }
    return corners;
}

// The ship as the game draws it: an arrowhead along its heading, its notch at the centre. The
// heading is an angle in the icon's coordinates (y grows downwards).
std::vector<IconPoint> ship(float cx, float cy, float radius, float heading) {
    const float local[4][2] = {{1.0f, 0.0f}, {-1.0f, 1.0f}, {0.0f, 0.0f}, {-1.0f, -1.0f}};
    const float c = std::cos(heading), s = std::sin(heading);
    std::vector<IconPoint> corners;
    for (const auto& p : local)
        corners.push_back({cx + radius * (p[0] * c - p[1] * s), cy + radius * (p[0] * s + p[1] * c)});
    return corners;
}

// Aimed at the big rock, from the bottom right.
constexpr float kHeading = -2.36f;

IconDrawing smallDrawing() {
    IconDrawing d;
    d.outlines.push_back(rock(0.38f, 0.38f, 0.32f, {1.0f, 0.68f, 0.95f, 1.0f, 0.72f, 0.98f, 0.9f}, 0.1f));
    d.outlines.push_back(ship(0.74f, 0.74f, 0.19f, kHeading));
    d.shotSide = 0.0f;
    d.strokeWidth = 1.0f / 16.0f;
    d.onPixels = true;
    d.tileInset = 0.0f;
    d.tileRadius = 3.0f / 16.0f;
    return d;
}

IconDrawing fullDrawing() {
    IconDrawing d;
    d.outlines.push_back(
        rock(0.34f, 0.35f, 0.25f, {1.0f, 0.92f, 0.68f, 0.95f, 1.0f, 0.8f, 0.98f, 0.64f, 0.9f, 1.0f}, 0.2f));
    d.outlines.push_back(
        rock(0.79f, 0.21f, 0.13f, {0.95f, 1.0f, 0.7f, 0.92f, 1.0f, 0.9f, 0.66f, 1.0f, 0.94f, 0.8f}, 0.5f));
    d.outlines.push_back(ship(0.74f, 0.75f, 0.14f, kHeading));
    d.shots = {{0.585f, 0.595f}};
    d.shotSide = 0.04f;
    d.strokeWidth = 0.04f;
    d.onPixels = false;
    d.tileInset = 1.0f / 32.0f;
    d.tileRadius = 5.0f / 32.0f;
    return d;
}

float distanceToSegment(float px, float py, const IconPoint& a, const IconPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0.0f ? ((px - a.x) * dx + (py - a.y) * dy) / lengthSquared : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    const float ex = px - (a.x + t * dx), ey = py - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

bool insideTile(const IconDrawing& d, float x, float y) {
    const float inset = d.tileInset, radius = d.tileRadius;
    if (x < inset || x > 1.0f - inset || y < inset || y > 1.0f - inset) return false;
    const float cx = std::min(std::max(x, inset + radius), 1.0f - inset - radius);
    const float cy = std::min(std::max(y, inset + radius), 1.0f - inset - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool inked(const std::vector<std::vector<IconPoint>>& outlines, const IconDrawing& d, float strokeWidth,
           float x, float y) {
    for (const IconPoint& shot : d.shots)
        if (std::fabs(x - shot.x) <= d.shotSide / 2 && std::fabs(y - shot.y) <= d.shotSide / 2) return true;
    for (const std::vector<IconPoint>& outline : outlines)
        for (size_t i = 0; i < outline.size(); ++i)
            if (distanceToSegment(x, y, outline[i], outline[(i + 1) % outline.size()]) <= strokeWidth / 2)
                return true;
    return false;
}

// A point moved to the centre of the pixel it falls in.
IconPoint onPixelCentre(const IconPoint& p, int size) {
    return {(std::floor(p.x * size) + 0.5f) / size, (std::floor(p.y * size) + 0.5f) / size};
}

}  // namespace

const IconDrawing& iconDrawing(int size) {
    static const IconDrawing small = smallDrawing();
    static const IconDrawing full = fullDrawing();
    return size < kIconFullDrawingSize ? small : full;
}

Norvo::Image* renderIcon(int size) {
    if (size <= 0) return nullptr;
    std::unique_ptr<Norvo::Image> icon(new Norvo::Image(size, size));
    if (icon->getWidth() != size) return nullptr;
    const IconDrawing& d = iconDrawing(size);
    std::vector<std::vector<IconPoint>> outlines = d.outlines;
    float strokeWidth = d.strokeWidth;
    if (d.onPixels) {
        for (std::vector<IconPoint>& outline : outlines)
            for (IconPoint& p : outline) p = onPixelCentre(p, size);
        // Whole pixels, at least one: a line then leaves no gap in any row or column it crosses.
        strokeWidth = std::max(1.0f, std::round(d.strokeWidth * size)) / size;
    }
    const int samples = kSamplesPerSide * kSamplesPerSide;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int tile = 0, ink = 0;
            for (int sy = 0; sy < kSamplesPerSide; ++sy) {
                for (int sx = 0; sx < kSamplesPerSide; ++sx) {
                    const float x = (px + (sx + 0.5f) / kSamplesPerSide) / size;
                    const float y = (py + (sy + 0.5f) / kSamplesPerSide) / size;
                    if (!insideTile(d, x, y)) continue;
                    ++tile;
                    if (!d.onPixels) ink += inked(outlines, d, strokeWidth, x, y);
                }
            }
            // Unsmoothed lines light a pixel in full when its centre is on them.
            if (d.onPixels && tile > 0 &&
                inked(outlines, d, strokeWidth, (px + 0.5f) / size, (py + 0.5f) / size))
                ink = tile;
            // White over black where the tile is, each colour by its share of the samples.
            const unsigned char grey =
                tile > 0 ? static_cast<unsigned char>((255 * ink + tile / 2) / tile) : 0;
            const unsigned char alpha = static_cast<unsigned char>((255 * tile + samples / 2) / samples);
            *icon->getPixel(px, py) = Norvo::Pixel{grey, grey, grey, alpha};
        }
    }
    return icon.release();
}

std::string iconSvg() {
    const IconDrawing& d = iconDrawing(kSvgSide);
    const auto number = [](float units) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", units * kSvgSide);
        return std::string(text);
    };
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    svg += "  <rect x=\"" + number(d.tileInset) + "\" y=\"" + number(d.tileInset) + "\" width=\"" +
           number(1.0f - 2 * d.tileInset) + "\" height=\"" + number(1.0f - 2 * d.tileInset) + "\" rx=\"" +
           number(d.tileRadius) + "\" fill=\"#000000\"/>\n";
    svg += "  <g fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + number(d.strokeWidth) +
           "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
    for (const std::vector<IconPoint>& outline : d.outlines) {
        svg += "    <polygon points=\"";
        for (size_t i = 0; i < outline.size(); ++i)
            svg += (i ? " " : "") + number(outline[i].x) + "," + number(outline[i].y);
        svg += "\"/>\n";
    }
    svg += "  </g>\n";
    for (const IconPoint& shot : d.shots) {
        svg += "  <rect x=\"" + number(shot.x - d.shotSide / 2) + "\" y=\"" +
               number(shot.y - d.shotSide / 2) + "\" width=\"" + number(d.shotSide) + "\" height=\"" +
               number(d.shotSide) + "\" fill=\"#ffffff\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}
