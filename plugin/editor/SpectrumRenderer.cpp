#include "editor/SpectrumRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    constexpr float none = std::numeric_limits<float>::infinity();

    juce::Point<float> levelPoint (const SpectrumGeometry& geometry, int i)
    {
        if (i <= 0 || i >= geometry.numLevels)
            return { geometry.left + (float) juce::jlimit (0, geometry.numLevels, i), geometry.baseline };

        return { geometry.left + (float) i, geometry.baseline - geometry.height * geometry.levels[i] };
    }

    /** The point cornerRadius from `join` towards `other`, or halfway if they
        are closer than twice that: where a rounded corner meets the line. */
    juce::Point<float> cornerEnd (juce::Point<float> join, juce::Point<float> other)
    {
        // As Path::createPathWithRoundedCorners() computes it, in double.
        const double length = juce::juce_hypot ((double) (other.x - join.x), (double) (other.y - join.y));
        const double proportion = juce::jmin (0.5, SpectrumStyle::cornerRadius / length);

        return { (float) (join.x + (other.x - join.x) * proportion),
                 (float) (join.y + (other.y - join.y) * proportion) };
    }

    // The points sampled across a column, four side by side in a vector
    // register (GCC's and Clang's vector extensions: SSE2 on x86-64, NEON on
    // Arm).
    using Lanes = float __attribute__ ((vector_size (4 * sizeof (float))));
    constexpr size_t numLanes = 4;
    constexpr size_t numVectors = (size_t) SpectrumColumnRenderer::samplesPerColumn / numLanes;
    static_assert (numVectors * numLanes == (size_t) SpectrumColumnRenderer::samplesPerColumn);

    /** Where sample k lies across a column: in the middle of the kth of equal parts. */
    Lanes sampleOffsets (size_t vector)
    {
        Lanes offsets {};

        for (size_t k = 0; k < numLanes; ++k)
            offsets[k] = ((float) (vector * numLanes + k) + 0.5f) / (float) SpectrumColumnRenderer::samplesPerColumn;

        return offsets;
    }

    // Of values that are not negative.
    Lanes squareRoots (Lanes values)
    {
       #if defined (__SSE2__)
        return _mm_sqrt_ps (values);
       #else
        for (size_t i = 0; i < numLanes; ++i)
            values[i] = std::sqrt (values[i]);

        return values;
       #endif
    }
}

//==============================================================================
juce::Path SpectrumStyle::createCurve (const SpectrumGeometry& geometry)
{
    juce::Path curve;
    curve.startNewSubPath (levelPoint (geometry, 0));

    for (int i = 1; i <= geometry.numLevels; ++i)
        curve.lineTo (levelPoint (geometry, i));

    return curve.createPathWithRoundedCorners (cornerRadius);
}

void SpectrumStyle::paintAsPaths (juce::Graphics& g, const SpectrumGeometry& geometry,
                                  juce::Colour curveColour, juce::Path& strokeStorage)
{
    auto curve = createCurve (geometry);

    // What Graphics::strokePath does, into the given path, whose storage is
    // then not grown anew for every frame.
    juce::PathStrokeType (strokeThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (strokeStorage, curve, {}, g.getInternalContext().getPhysicalPixelScaleFactor());

    g.setColour (curveColour);
    g.fillPath (strokeStorage);

    // The area under the curve is the curve itself, closed along the baseline.
    const auto right = geometry.left + (float) geometry.numLevels;
    curve.lineTo (right, geometry.baseline);
    curve.lineTo (geometry.left, geometry.baseline);
    curve.closeSubPath();
    g.setColour (curveColour.withAlpha (fillAlpha));
    g.fillPath (curve);
}

//==============================================================================
// The rounded curve, flattened as the path stroker flattens it (to within
// 0.6 physical pixels, halving each corner's quadratic until it is that
// close), in physical pixels.
void SpectrumColumnRenderer::flattenCurve (const SpectrumGeometry& geometry, float scale, juce::Point<int> origin)
{
    const float toleranceSquared = juce::square (juce::Path::defaultToleranceForMeasurement / scale);
    const auto shift = origin.toFloat();

    const auto add = [&] (float x, float y) { vertices.push_back (juce::Point<float> (x, y) * scale - shift); };

    struct Quad { juce::Point<float> start, control, end; };

    const auto flattenQuad = [&] (const Quad& quad, const auto& self) -> void
    {
        const auto m1 = (quad.start + quad.control) * 0.5f;
        const auto m2 = (quad.control + quad.end) * 0.5f;
        const auto m3 = (m1 + m2) * 0.5f;
        const auto error = m3 - quad.control;
        const bool canBeSubdivided = (m3.x != m1.x && m3.x != m2.x) || (m3.y != m1.y && m3.y != m2.y);

        if (error.x * error.x + error.y * error.y > toleranceSquared && canBeSubdivided)
        {
            self ({ quad.start, m1, m3 }, self);
            self ({ m3, m2, quad.end }, self);
        }
        else
        {
            add (m3.x, m3.y);
            add (quad.end.x, quad.end.y);
        }
    };

    const auto first = levelPoint (geometry, 0);
    add (first.x, first.y);

    for (int i = 1; i < geometry.numLevels; ++i)
    {
        const auto join = levelPoint (geometry, i);
        const auto before = cornerEnd (join, levelPoint (geometry, i - 1));
        add (before.x, before.y);
        flattenQuad ({ before, join, cornerEnd (join, levelPoint (geometry, i + 1)) }, flattenQuad);
    }

    const auto last = levelPoint (geometry, geometry.numLevels);
    add (last.x, last.y);
}

// The stroke is every point within half the thickness of the curve: the
// union of a disc around each vertex and, along each segment, the segment
// moved by that distance up or down across it. Where the moved segment lies
// over a column it may give the stroke's top or bottom edge there.
void SpectrumColumnRenderer::prepareSegments (float halfThickness)
{
    upperOffsets.clear();
    lowerOffsets.clear();

    for (size_t i = 0; i + 1 < vertices.size(); ++i)
    {
        const auto p = vertices[i], q = vertices[i + 1];
        const auto dx = q.x - p.x, dy = q.y - p.y;
        const auto length = std::sqrt (dx * dx + dy * dy);

        if (dx <= 0.0f || length <= 0.0f)
        {
            // Upright or empty: the discs at its ends give all of its stroke.
            upperOffsets.push_back ({ 1.0f, 0.0f, 0.0f, 0.0f });
            lowerOffsets.push_back ({ 1.0f, 0.0f, 0.0f, 0.0f });
            continue;
        }

        const auto nx = halfThickness * dy / length, ny = halfThickness * dx / length;
        const auto slope = dy / dx;
        upperOffsets.push_back ({ p.x + nx, q.x + nx, p.y - ny, slope });
        lowerOffsets.push_back ({ p.x - nx, q.x - nx, p.y + ny, slope });
    }
}

void SpectrumColumnRenderer::sampleColumn (int column, float halfThickness, Column& result)
{
    const auto numVertices = vertices.size();
    const auto reachSquared = halfThickness * halfThickness;
    const float left = (float) column;

    // The curve's height at each sample, where the area under it is filled.
    for (size_t k = 0; k < (size_t) samplesPerColumn; ++k)
    {
        const float x = left + ((float) k + 0.5f) / (float) samplesPerColumn;

        if (x < vertices.front().x || x > vertices.back().x)
        {
            result.curve[k] = none;
            continue;
        }

        while (curveSegment + 2 < numVertices && vertices[curveSegment + 1].x < x)
            ++curveSegment;

        const auto p = vertices[curveSegment], q = vertices[curveSegment + 1];
        const auto along = q.x > p.x ? (x - p.x) / (q.x - p.x) : 0.0f;
        result.curve[k] = p.y + (q.y - p.y) * along;
    }

    // The stroke's edges: the discs around the vertices within reach of the
    // column, and the moved segments between and next to them.
    while (firstNear < numVertices && vertices[firstNear].x < left - halfThickness)
        ++firstNear;

    auto endNear = firstNear;

    while (endNear < numVertices && vertices[endNear].x <= left + 1.0f + halfThickness)
        ++endNear;

    Lanes x[numVectors], top[numVectors], bottom[numVectors];

    for (size_t v = 0; v < numVectors; ++v)
    {
        x[v] = left + sampleOffsets (v);
        top[v] = none - Lanes {};
        bottom[v] = -none - Lanes {};
    }

    for (auto i = firstNear; i < endNear; ++i)
    {
        const auto vertex = vertices[i];

        for (size_t v = 0; v < numVectors; ++v)
        {
            const Lanes d = x[v] - vertex.x;
            const Lanes room = reachSquared - d * d;
            const Lanes reach = squareRoots (room > 0.0f ? room : 0.0f);
            const Lanes discTop = vertex.y - reach, discBottom = vertex.y + reach;

            top[v] = (room >= 0.0f) & (discTop < top[v]) ? discTop : top[v];
            bottom[v] = (room >= 0.0f) & (discBottom > bottom[v]) ? discBottom : bottom[v];
        }
    }

    for (auto i = firstNear > 0 ? firstNear - 1 : 0; i < std::min (endNear, numVertices - 1); ++i)
    {
        const auto upper = upperOffsets[i], lower = lowerOffsets[i];

        for (size_t v = 0; v < numVectors; ++v)
        {
            const Lanes upperY = upper.y0 + upper.slope * (x[v] - upper.x0);
            const Lanes lowerY = lower.y0 + lower.slope * (x[v] - lower.x0);

            top[v] = (x[v] >= upper.x0) & (x[v] <= upper.x1) & (upperY < top[v]) ? upperY : top[v];
            bottom[v] = (x[v] >= lower.x0) & (x[v] <= lower.x1) & (lowerY > bottom[v]) ? lowerY : bottom[v];
        }
    }

    for (size_t v = 0; v < numVectors; ++v)
    {
        std::memcpy (result.strokeTop.data() + v * numLanes, &top[v], sizeof (Lanes));
        std::memcpy (result.strokeBottom.data() + v * numLanes, &bottom[v], sizeof (Lanes));
    }
}

void SpectrumColumnRenderer::findRows (Column& column, int endRow, int fullFillEnd) const
{
    float top = none, lowestEdge = -none;
    column.filledSamples = 0;

    for (size_t k = 0; k < (size_t) samplesPerColumn; ++k)
    {
        top = std::min ({ top, column.strokeTop[k], column.curve[k] });
        lowestEdge = std::max (lowestEdge, column.strokeBottom[k]);

        if (column.curve[k] != none)
        {
            lowestEdge = std::max (lowestEdge, column.curve[k]);
            ++column.filledSamples;
        }
    }

    column.firstRow = top == none ? endRow : juce::jlimit (0, endRow, (int) std::floor (top));
    column.fullFrom = column.filledSamples == samplesPerColumn
                          ? juce::jlimit (column.firstRow, endRow, (int) std::ceil (lowestEdge))
                          : endRow;
    column.fullTo = juce::jlimit (column.fullFrom, endRow, fullFillEnd);
}

// Row by row through strips of columns, in the order the pixels lie in
// memory: within a strip, the rows below every column's top edge are copied
// whole.
template <typename PixelType>
void SpectrumColumnRenderer::copyFilledRows (const juce::Image::BitmapData& destination,
                                             const juce::Image::BitmapData& filled) const
{
    constexpr size_t stripWidth = 16;

    for (size_t strip = 0; strip < columns.size(); strip += stripWidth)
    {
        const auto stripEnd = std::min (columns.size(), strip + stripWidth);
        int from = std::numeric_limits<int>::max(), wholeFrom = 0, wholeTo = from, to = 0;

        for (auto i = strip; i < stripEnd; ++i)
        {
            from = std::min (from, columns[i].fullFrom);
            wholeFrom = std::max (wholeFrom, columns[i].fullFrom);
            wholeTo = std::min (wholeTo, columns[i].fullTo);
            to = std::max (to, columns[i].fullTo);
        }

        const int x = firstColumn + (int) strip;
        const auto stripBytes = (size_t) ((int) (stripEnd - strip) * destination.pixelStride);

        for (int row = from; row < to; ++row)
        {
            if (row >= wholeFrom && row < wholeTo)
            {
                std::memcpy (destination.getPixelPointer (x, row), filled.getPixelPointer (x, row), stripBytes);
                continue;
            }

            for (auto i = strip; i < stripEnd; ++i)
                if (row >= columns[i].fullFrom && row < columns[i].fullTo)
                    *reinterpret_cast<PixelType*> (destination.getPixelPointer (firstColumn + (int) i, row))
                        = *reinterpret_cast<const PixelType*> (filled.getPixelPointer (firstColumn + (int) i, row));
        }
    }
}

namespace
{
    /** Adds, from row floor (edge) on, a sample's coverage of the rows below
        `edge`: part of that row, then the whole of each row. */
    void addEdge (std::vector<float>& steps, float edge, float weight, int firstRow, int endRow)
    {
        const auto row = (int) std::floor (edge);
        const auto below = edge - (float) row;

        if (row < firstRow)
        {
            steps[(size_t) firstRow] += weight;
        }
        else if (row < endRow)
        {
            steps[(size_t) row] += weight * (1.0f - below);
            steps[(size_t) row + 1] += weight * below;
        }
    }
}

// Column by column, the rows where the stroke or the curve's edge cross.
// Down a column, what each row's coverage adds to the row above's is the
// sum, over the samples, of where their edges fall: each edge covers part of
// its own row and the whole of every row below it.
template <typename PixelType>
void SpectrumColumnRenderer::blendEdges (const juce::Image::BitmapData& destination, float baseline, int endRow,
                                         juce::PixelARGB stroke, juce::PixelARGB fill)
{
    constexpr auto n = (size_t) samplesPerColumn;
    constexpr float levelPerSample = 255.0f / (float) samplesPerColumn;

    strokeSteps.assign ((size_t) endRow + 2, 0.0f);
    fillSteps.assign ((size_t) endRow + 2, 0.0f);

    const auto blendRow = [&] (PixelType& pixel, float strokeCover, float fillCover)
    {
        // The stroke, then the fill over it, as the path renderer draws them;
        // put together first, so that what lands on the image is one blend
        // of one colour.
        const auto strokeLevel = (int) (strokeCover * levelPerSample + 0.5f);
        const auto fillLevel = (int) (fillCover * levelPerSample + 0.5f);

        juce::PixelARGB colour (0, 0, 0, 0);

        if (strokeLevel >= 255)
            colour.blend (stroke);
        else if (strokeLevel > 0)
            colour.blend (stroke, (juce::uint32) strokeLevel);

        if (fillLevel >= 255)
            colour.blend (fill);
        else if (fillLevel > 0)
            colour.blend (fill, (juce::uint32) fillLevel);

        if (colour.getNativeARGB() != 0)
            pixel.blend (colour);
    };

    for (size_t i = 0; i < columns.size(); ++i)
    {
        const auto& column = columns[i];
        const int firstRow = column.firstRow;

        if (firstRow >= endRow)
            continue;

        for (size_t k = 0; k < n; ++k)
        {
            if (column.strokeTop[k] != none)
            {
                addEdge (strokeSteps, column.strokeTop[k], 1.0f, firstRow, endRow);
                addEdge (strokeSteps, column.strokeBottom[k], -1.0f, firstRow, endRow);
            }

            if (column.curve[k] != none)
                addEdge (fillSteps, column.curve[k], 1.0f, firstRow, endRow);
        }

        addEdge (fillSteps, baseline, -(float) column.filledSamples, firstRow, endRow);

        // No edge falls below the row after fullFrom before the baseline's row,
        // at or after fullTo.
        const int stepsEnd = std::min (column.fullFrom + 2, column.fullTo);
        float strokeCover = 0.0f, fillCover = 0.0f;
        auto* pixel = reinterpret_cast<PixelType*> (destination.getPixelPointer (firstColumn + (int) i, firstRow));

        for (int row = firstRow; row < endRow; ++row)
        {
            if (row == stepsEnd)
            {
                pixel = juce::addBytesToPointer (pixel, (column.fullTo - row) * destination.lineStride);
                row = column.fullTo;

                if (row >= endRow)
                    break;
            }

            strokeCover += strokeSteps[(size_t) row];
            fillCover += fillSteps[(size_t) row];
            strokeSteps[(size_t) row] = fillSteps[(size_t) row] = 0.0f;

            if (row < column.fullFrom || row >= column.fullTo)
                blendRow (*pixel, strokeCover, fillCover);

            pixel = juce::addBytesToPointer (pixel, destination.lineStride);
        }

        strokeSteps[(size_t) endRow] = fillSteps[(size_t) endRow] = 0.0f;
        strokeSteps[(size_t) endRow + 1] = fillSteps[(size_t) endRow + 1] = 0.0f;
    }
}

void SpectrumColumnRenderer::render (const juce::Image::BitmapData& destination, const juce::Image::BitmapData& filled,
                                     juce::Point<int> origin, float scale, const SpectrumGeometry& geometry,
                                     juce::Colour curveColour)
{
    const auto stroke = curveColour.getPixelARGB();
    const auto fill = curveColour.withAlpha (SpectrumStyle::fillAlpha).getPixelARGB();

    jassert (filled.pixelFormat == destination.pixelFormat && filled.width >= destination.width
             && filled.height >= destination.height);

    if (geometry.numLevels < 1 || scale <= 0.0f || (stroke.getNativeARGB() == 0 && fill.getNativeARGB() == 0))
        return;

    const float halfThickness = SpectrumStyle::strokeThickness * 0.5f * scale;
    const float baseline = geometry.baseline * scale - (float) origin.y;

    vertices.clear();
    flattenCurve (geometry, scale, origin);
    prepareSegments (halfThickness);

    firstColumn = std::max (0, (int) std::floor (vertices.front().x - halfThickness));
    const int endColumn = std::min (destination.width, (int) std::ceil (vertices.back().x + halfThickness));
    const int endRow = juce::jlimit (0, destination.height, (int) std::ceil (baseline + halfThickness) + 1);
    const int fullFillEnd = juce::jlimit (0, endRow, (int) std::floor (baseline));

    columns.resize ((size_t) std::max (0, endColumn - firstColumn));
    curveSegment = firstNear = 0;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        sampleColumn (firstColumn + (int) i, halfThickness, columns[i]);
        findRows (columns[i], endRow, fullFillEnd);
    }

    switch (destination.pixelFormat)
    {
        case juce::Image::ARGB:
            copyFilledRows<juce::PixelARGB> (destination, filled);
            blendEdges<juce::PixelARGB> (destination, baseline, endRow, stroke, fill);
            break;

        case juce::Image::RGB:
            copyFilledRows<juce::PixelRGB> (destination, filled);
            blendEdges<juce::PixelRGB> (destination, baseline, endRow, stroke, fill);
            break;

        case juce::Image::SingleChannel:
        case juce::Image::UnknownFormat:
        default:
            jassertfalse;
            break;
    }
}

namespace
{
    template <typename PixelType>
    void blendColourOver (const juce::Image::BitmapData& pixels, juce::PixelARGB colour)
    {
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* pixel = reinterpret_cast<PixelType*> (pixels.getLinePointer (y));

            for (int x = 0; x < pixels.width; ++x, pixel = juce::addBytesToPointer (pixel, pixels.pixelStride))
                pixel->blend (colour);
        }
    }
}

void SpectrumColumnRenderer::blendFill (const juce::Image::BitmapData& pixels, juce::Colour curveColour)
{
    const auto fill = curveColour.withAlpha (SpectrumStyle::fillAlpha).getPixelARGB();

    switch (pixels.pixelFormat)
    {
        case juce::Image::ARGB: blendColourOver<juce::PixelARGB> (pixels, fill); break;
        case juce::Image::RGB:  blendColourOver<juce::PixelRGB> (pixels, fill); break;
        case juce::Image::SingleChannel:
        case juce::Image::UnknownFormat:
        default: jassertfalse; break;
    }
}
