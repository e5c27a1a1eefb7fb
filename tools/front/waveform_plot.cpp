/*
 * Draws a waveform as one SVG image of fixed size, written front to back to the stream. X and Y
 * map a point's index and its sample to the plot area, and the grid, its labels and the trace
 * share them, so they stay aligned. Label escapes its text, while Line puts its style into the tag
 * as given. SVG paints later elements over earlier ones, so the background comes first and the
 * trace last.
 */
#include "front/waveform_plot.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "front/waveform_file.h"

namespace vq::front {
namespace {

constexpr int kWidth = 800, kHeight = 320;
constexpr int kLeft = 64, kRight = 36, kTop = 40, kBottom = 44;
// The plot area is 800 - 64 - 36 = 700 wide and 320 - 40 - 44 = 236 high; the width also caps the
// columns in TraceVertices.
constexpr int kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;

std::string Coordinate(double value) {
    char text[32];
    // to_chars writes no terminating zero, so the text ends at result.ptr. It ignores the locale
    // and always writes a decimal point, as SVG needs: 64.47 gives 64.5.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

// SVG's y grows downwards, so the highest sample lies on the top edge at 40 and the lowest on the
// bottom edge at 276.
double Y(int sample) {
    return kTop + static_cast<double>(kMaxSample - sample) / (kMaxSample - kMinSample) * kPlotHeight;
}

// The first point lies at 64 and the last at 764; a single point would divide by zero and goes to
// the left edge.
double X(double point, std::size_t count) {
    return kLeft + (count > 1 ? point / static_cast<double>(count - 1) * kPlotWidth : 0.0);
}

std::string XmlText(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The vertices of the trace: one per point, or per pixel column the lowest
// and the highest point in the order the trace passes them.
std::string TraceVertices(const std::vector<int> &points) {
    const std::size_t count = points.size();
    const std::size_t columns = std::min<std::size_t>(count, kPlotWidth);
    std::string vertices;
    const auto add = [&vertices](double x, int sample) {
        if (!vertices.empty()) vertices += ' ';
        vertices += Coordinate(x) + ',' + Coordinate(Y(sample));
    };
    for (std::size_t column = 0; column < columns; ++column) {
        // With 16384 points there are 700 columns: column 0 covers points 0 to 22, column 1 points
        // 23 to 45, and so on without gaps. As there are never more columns than points, no range
        // is empty and minmax_element has a result to dereference.
        const std::size_t first = column * count / columns, end = (column + 1) * count / columns;
        const auto [low, high] = std::minmax_element(points.begin() + first, points.begin() + end);
        const double x = columns == count ? X(first, count) : X((first + end - 1) / 2.0, count);
        // The column's first and last points decide which extreme is drawn first; a column of
        // equal points adds one vertex.
        const bool rising = points[first] <= points[end - 1];
        add(x, rising ? *low : *high);
        if (*low != *high) add(x, rising ? *high : *low);
    }
    return vertices;
}

void Line(std::ostream &out, double x1, double y1, double x2, double y2, const char *style) {
    out << "  <line x1=\"" << Coordinate(x1) << "\" y1=\"" << Coordinate(y1) << "\" x2=\"" << Coordinate(x2)
        << "\" y2=\"" << Coordinate(y2) << "\" " << style << "/>\n";
}

void Label(std::ostream &out, double x, double y, const char *anchor, const std::string &text) {
    out << "  <text x=\"" << Coordinate(x) << "\" y=\"" << Coordinate(y) << "\" text-anchor=\"" << anchor << "\">"
        << XmlText(text) << "</text>\n";
}

}  // namespace

void WriteWaveformSvg(std::ostream &out, const std::vector<int> &points, std::string_view title) {
    constexpr const char *kGrid = "stroke=\"#d0d0d0\" stroke-width=\"1\"";
    constexpr const char *kAxis = "stroke=\"#808080\" stroke-width=\"1\"";
    const std::size_t count = points.size();
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" viewBox=\"0 0 " << kWidth << ' ' << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "  <rect width=\"" << kWidth << "\" height=\"" << kHeight << "\" fill=\"white\"/>\n";
    Label(out, kLeft + kPlotWidth / 2.0, kTop - 16, "middle", std::string(title));
    for (const int sample : {kMaxSample, 4096, 0, -4096, kMinSample}) {
        Line(out, kLeft, Y(sample), kLeft + kPlotWidth, Y(sample), sample == 0 ? kAxis : kGrid);
        Label(out, kLeft - 6, Y(sample) + 4, "end", std::to_string(sample));
    }
    for (int quarter = 0; quarter <= 4 && count > 0; ++quarter) {
        // For 16384 points the lines stand at 0, 4096, 8192, 12288 and 16383; the cap keeps the
        // last one on a point that exists.
        const std::size_t point = std::min(count * quarter / 4, count - 1);
        Line(out, X(point, count), kTop, X(point, count), kTop + kPlotHeight, kGrid);
        Label(out, X(point, count), kTop + kPlotHeight + 16, "middle", std::to_string(point));
    }
    Label(out, kLeft + kPlotWidth / 2.0, kHeight - 8, "middle", "point");
    out << "  <text x=\"14\" y=\"" << Coordinate(kTop + kPlotHeight / 2.0) << "\" text-anchor=\"middle\" "
        << "transform=\"rotate(-90 14 " << Coordinate(kTop + kPlotHeight / 2.0) << ")\">sample code</text>\n";
    if (count > 0) {
        out << "  <polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.2\" stroke-linejoin=\"round\" points=\""
            << TraceVertices(points) << "\"/>\n";
    }
    out << "</svg>\n";
}

}  // namespace vq::front
