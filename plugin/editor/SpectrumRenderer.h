#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** Where the spectrum curve lies: one level per pixel column, the curve
    going up from the baseline at `left`, through level i at `left + i` for
    i in 1 .. numLevels - 1, and down to the baseline at `left + numLevels`.
    A level of 1 is `height` above the baseline. */
struct SpectrumGeometry
{
    float left = 0.0f;
    float baseline = 0.0f;
    float height = 0.0f;
    const float* levels = nullptr; // entry 0 is not used
    int numLevels = 0;
};

/** How the spectrum is drawn: the curve through the levels with its corners
    rounded, stroked in the curve colour, and the area under it filled with
    the same colour at half opacity. */
namespace SpectrumStyle
{
    constexpr float cornerRadius = 3.0f;
    constexpr float strokeThickness = 2.0f;
    constexpr juce::uint8 fillAlpha = 0x80;

    /** The curve as a path, its corners rounded. */
    juce::Path createCurve (const SpectrumGeometry&);

    /** Draws the spectrum with the general path renderer: the stroke's
        outline and the area under the curve, each scan-converted as a path.
        The stroke's outline is built in strokeStorage, so that its memory is
        kept from one call to the next. */
    void paintAsPaths (juce::Graphics&, const SpectrumGeometry&, juce::Colour curveColour, juce::Path& strokeStorage);
}

/** Draws the spectrum column by column straight into pixels: as the curve
    has one height per x, the stroke and the area under it are, in every
    column, a run of rows whose ends alone are partly covered.

    The curve is the one SpectrumStyle::createCurve() gives, flattened to line
    segments as the path stroker flattens it. The stroke is the band within
    half its thickness of that polyline. In each pixel column, the band's top
    and bottom edges and the curve's height are found at a few points across
    the column; a pixel's coverage is the mean, over those points, of how
    much of the pixel's height lies in the band and under the curve. */
class SpectrumColumnRenderer
{
public:
    /** Draws the spectrum into `destination`, an RGB or ARGB image that holds
        what lies under it. `filled` is the same area, same size and format,
        with the fill colour blended over every pixel (see blendFill()):
        pixels wholly under the curve and clear of the stroke are copied from
        it. Logical position (x, y) falls on pixel
        (x * scale - origin.x, y * scale - origin.y). */
    void render (const juce::Image::BitmapData& destination, const juce::Image::BitmapData& filled,
                 juce::Point<int> origin, float scale, const SpectrumGeometry&, juce::Colour curveColour);

    /** Blends the colour of the area under the curve over every pixel. */
    static void blendFill (const juce::Image::BitmapData&, juce::Colour curveColour);

    /** Points sampled across each pixel column. */
    static constexpr int samplesPerColumn = 16;

private:
    using Samples = std::array<float, samplesPerColumn>;

    struct Offset
    {
        float x0, x1, y0, slope;
    };

    /** A pixel column: at each point sampled across it, the stroke's top and
        bottom edges and the curve's height; and its rows. Those from firstRow
        to fullFrom, and from fullTo to the end, are blended pixel by pixel;
        those between lie wholly under the curve and clear of the stroke. */
    struct Column
    {
        Samples strokeTop, strokeBottom, curve;
        int firstRow, fullFrom, fullTo, filledSamples;
    };

    void flattenCurve (const SpectrumGeometry&, float scale, juce::Point<int> origin);
    void prepareSegments (float halfThickness);
    void sampleColumn (int column, float halfThickness, Column&);
    void findRows (Column&, int endRow, int fullFillEnd) const;

    template <typename PixelType>
    void copyFilledRows (const juce::Image::BitmapData&, const juce::Image::BitmapData& filled) const;

    template <typename PixelType>
    void blendEdges (const juce::Image::BitmapData&, float baseline, int endRow,
                     juce::PixelARGB stroke, juce::PixelARGB fill);

    std::vector<juce::Point<float>> vertices;
    std::vector<Offset> upperOffsets, lowerOffsets;
    std::vector<Column> columns;
    int firstColumn = 0;

    // Per row of a column, how much more of the row the stroke and the area
    // under the curve cover than of the row above, in samples.
    std::vector<float> strokeSteps, fillSteps;

    // Where sampleColumn() left off: the columns are sampled left to right.
    size_t curveSegment = 0, firstNear = 0;
};
