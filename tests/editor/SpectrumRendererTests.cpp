#include "EditorHarness.h"

#include <cmath>
#include <cstdio>
#include <random>

// The editor draws the spectrum column by column into pixels. The general
// path renderer, stroking and filling the same curve, is the reference: the
// two must look the same, up to how each antialiases the curve's edges.
namespace
{
    enum class Levels { silence, fullScale, music, random };

    struct RendererCase
    {
        int themeId; // 0 and 7 are set on the processor directly: nothing selected, and out of range
        Levels levels;
        float scale;
    };

    std::string describe (const RendererCase& c)
    {
        static const char* const names[] = { "Silence", "FullScale", "Music", "Random" };
        return "Theme" + std::to_string (c.themeId) + names[(int) c.levels] + "Scale" + std::to_string ((int) (c.scale * 100.0f));
    }

    std::vector<RendererCase> allCases()
    {
        std::vector<RendererCase> cases;

        for (int theme = 0; theme <= 7; ++theme)
            for (auto levels : { Levels::silence, Levels::fullScale, Levels::music, Levels::random })
                for (float scale : { 1.0f, 1.5f, 2.0f })
                    cases.push_back ({ theme, levels, scale });

        return cases;
    }

    // Limits on how far the column renderer may stray from the path renderer.
    constexpr int maxChannelDifference = 32;
    constexpr double maxMeanDifference = 0.5;
    constexpr int edgeReach = 2; // physical pixels around the reference curve's stroke

    /** What the analyser shows for music: falling towards the high end, with
        the peaks of a few notes and their overtones, and some noise. */
    float musicLevel (int slot, int frame, std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise (-0.04f, 0.04f);
        const float position = (float) slot / 512.0f;
        float level = 0.7f - 0.45f * position;

        for (float note : { 38.0f, 47.5f, 57.0f })
            for (int overtone = 1; overtone <= 4; ++overtone)
            {
                const float distance = (float) slot - note * (float) overtone - (float) frame;
                level += (0.25f / (float) overtone) * std::exp (-distance * distance / 18.0f);
            }

        return juce::jlimit (0.0f, 1.0f, level + noise (random));
    }

    void fillLevels (EditorHarness& harness, Levels levels, int frame, unsigned seed)
    {
        std::mt19937 random (seed + (unsigned) frame);
        std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
        int slot = 0;

        for (auto& entry : harness.processor.spectrumScope)
        {
            switch (levels)
            {
                case Levels::silence:   entry.store (0.0f); break;
                case Levels::fullScale: entry.store (1.0f); break;
                case Levels::music:     entry.store (musicLevel (slot, frame, random)); break;
                case Levels::random:    entry.store (uniform (random)); break;
            }

            ++slot;
        }
    }

    std::unique_ptr<EditorHarness> makeEditor (int themeId, PluginAudioProcessorEditor::CurveRenderer renderer)
    {
        auto harness = std::make_unique<EditorHarness> (themeId >= 1 && themeId <= 6 ? themeId - 1 : 0);

        if (themeId < 1 || themeId > 6)
            harness->processor.themeId = themeId;

        harness->editor->curveRenderer = renderer;
        return harness;
    }

    juce::Image paintWindow (PluginAudioProcessorEditor& editor, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paint (g);
        return image;
    }

    /** The alpha of a path filled in opaque white at the scale. */
    juce::Image coverage (const juce::Path& path, juce::Rectangle<int> size, float scale)
    {
        juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.fillPath (path);
        return image;
    }

    /** Which pixels lie within reach of the reference curve's stroke, or of
        a partly covered pixel of the area under the curve. */
    std::vector<bool> nearTheCurve (const SpectrumGeometry& geometry, juce::Rectangle<int> size, float scale, int reach)
    {
        auto curve = SpectrumStyle::createCurve (geometry);

        juce::Path stroke;
        juce::PathStrokeType (SpectrumStyle::strokeThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (stroke, curve, {}, scale);

        curve.lineTo (geometry.left + (float) geometry.numLevels, geometry.baseline);
        curve.lineTo (geometry.left, geometry.baseline);
        curve.closeSubPath();

        const auto strokeCover = coverage (stroke, size, scale);
        const auto fillCover = coverage (curve, size, scale);
        const juce::Image::BitmapData strokePixels (strokeCover, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData fillPixels (fillCover, juce::Image::BitmapData::readOnly);

        const int width = size.getWidth(), height = size.getHeight();
        std::vector<bool> near ((size_t) (width * height), false);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto fillAlpha = fillPixels.getPixelColour (x, y).getAlpha();

                if (strokePixels.getPixelColour (x, y).getAlpha() == 0 && (fillAlpha == 0 || fillAlpha == 255))
                    continue;

                for (int ny = std::max (0, y - reach); ny <= std::min (height - 1, y + reach); ++ny)
                    for (int nx = std::max (0, x - reach); nx <= std::min (width - 1, x + reach); ++nx)
                        near[(size_t) (ny * width + nx)] = true;
            }

        return near;
    }

    struct Comparison
    {
        int maxDifference = 0;
        double meanDifference = 0.0;
        int differentAwayFromCurve = 0;
        std::string firstAwayFromCurve;
    };

    Comparison compare (const juce::Image& expected, const juce::Image& actual, juce::Rectangle<int> spectrumArea,
                        const std::vector<bool>& nearCurve)
    {
        Comparison result;
        const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        double total = 0.0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto* ep = e.getPixelPointer (x, y);
                const auto* ap = a.getPixelPointer (x, y);
                int largest = 0;

                for (int channel = 0; channel < 4; ++channel)
                {
                    const int difference = std::abs ((int) ep[channel] - (int) ap[channel]);
                    largest = std::max (largest, difference);

                    if (spectrumArea.contains (x, y))
                        total += difference;
                }

                result.maxDifference = std::max (result.maxDifference, largest);

                if (largest != 0 && ! nearCurve[(size_t) (y * expected.getWidth() + x)])
                {
                    if (result.differentAwayFromCurve++ == 0)
                        result.firstAwayFromCurve = "(" + std::to_string (x) + ", " + std::to_string (y) + "): expected "
                                                  + e.getPixelColour (x, y).toDisplayString (true).toStdString() + ", got "
                                                  + a.getPixelColour (x, y).toDisplayString (true).toStdString();
                }
            }

        result.meanDifference = total / (4.0 * (double) spectrumArea.getWidth() * (double) spectrumArea.getHeight());
        return result;
    }

    class SpectrumRendererTest : public testing::TestWithParam<RendererCase> {};
}

// The whole window painted by two editors that see the same levels, one
// drawing the curve in columns, the other as paths, over two frames (the
// second with the held levels decaying towards new ones). Near the curve's
// edges the antialiasing may differ a little; everywhere else the pixels
// must be the same.
TEST_P (SpectrumRendererTest, LooksLikeThePathRenderer)
{
    using Renderer = PluginAudioProcessorEditor::CurveRenderer;
    const auto& c = GetParam();
    auto columns = makeEditor (c.themeId, Renderer::columns);
    auto paths = makeEditor (c.themeId, Renderer::paths);

    for (int frame = 0; frame < 2; ++frame)
    {
        for (auto* harness : { columns.get(), paths.get() })
            fillLevels (*harness, c.levels, frame, 77u + (unsigned) c.themeId);

        const auto actual = paintWindow (*columns->editor, c.scale);
        const auto expected = paintWindow (*paths->editor, c.scale);
        ASSERT_EQ (columns->editor->heldLevels, paths->editor->heldLevels);

        const auto spectrumArea = (columns->editor->getSpectrumArea().toFloat() * c.scale).getSmallestIntegerContainer();
        const auto near = nearTheCurve (paths->editor->getSpectrumGeometry(), expected.getBounds(), c.scale, edgeReach);
        const auto result = compare (expected, actual, spectrumArea, near);

        std::printf ("    %s frame %d: largest difference %d, mean %.4f\n", describe (c).c_str(), frame,
                     result.maxDifference, result.meanDifference);

        EXPECT_LE (result.maxDifference, maxChannelDifference) << "frame " << frame;
        EXPECT_LT (result.meanDifference, maxMeanDifference) << "frame " << frame;
        EXPECT_EQ (result.differentAwayFromCurve, 0) << "frame " << frame << ", first at " << result.firstAwayFromCurve;
    }
}

INSTANTIATE_TEST_SUITE_P (Editor, SpectrumRendererTest, testing::ValuesIn (allCases()),
                          [] (const testing::TestParamInfo<RendererCase>& info) { return describe (info.param); });
