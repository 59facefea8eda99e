/*
 * Reads each parameter's VST3 ParameterInfo straight from the plug-in's controller, without JUCE's
 * hosting in between, and compares id, title, step count, default, unit and flags against a fixed
 * table, row by row, so the table order is the order the controller must report.
 */
#include "DirectVst3Instance.h"
#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

// What a host reads of each parameter straight from the controller: the theme
// is a list (a drop-down of its names), the switch a two-step parameter and
// everything else exactly what it was before.
TEST (ParameterInfo, ControllerFlagsTheThemeAsAListAndNothingElse)
{
    using Steinberg::Vst::ParameterInfo;
    // Every row carries this bit, and the flags are compared whole, so any extra bit on any
    // parameter fails the test, not just a missing list or bypass bit.
    constexpr int automatable = ParameterInfo::kCanAutomate;

    struct Row
    {
        juce::uint32 id;
        const char* title;
        int stepCount;
        double defaultValue;
        int flags;
    };

    // Defaults are normalised over each plain range: FilterGain 15 on 3..30 is (15 - 3) / 27 =
    // 12/27 and FilterQ 10 on 4..20 is (10 - 4) / 16 = 6/16.
    const Row rows[] = {
        { 0x45E46D1C, "FilterGain", 0, 12.0 / 27.0, automatable },
        { 0x1CDCA809, "Dry/Wet",    0, 0.5,         automatable },
        { 0x12CCF27D, "FilterQ",    0, 6.0 / 16.0,  automatable },
        { 0x00304B7F, "Gain",       0, 0.5,         automatable },
        { 0x484EE9D2, "Reverb",     1, 0.0,         automatable },
        { 0x4E0832BC, "BackColor",  5, 0.0,         automatable | ParameterInfo::kIsList },
        { 0x62797073, "Bypass",     1, 0.0,         automatable | ParameterInfo::kIsBypass },
    };

    DirectVst3Instance direct (builtBundle());
    ASSERT_TRUE (direct.getCreateResult().wasOk()) << direct.getCreateResult().getErrorMessage();

    const auto infos = direct.getParameterInfos();
    // A count mismatch stops the test here, before the loop indexes infos by the positions of
    // rows.
    ASSERT_EQ (infos.size(), std::size (rows));

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        const auto& info = infos[i];
        SCOPED_TRACE (row.title);

        EXPECT_EQ (info.id, row.id);
        EXPECT_EQ (info.title, row.title);
        EXPECT_EQ (info.stepCount, row.stepCount);
        // A small tolerance, since the default is a double from the controller and the expected
        // value is a quotient.
        EXPECT_NEAR (info.defaultNormalisedValue, row.defaultValue, 1.0e-7);
        EXPECT_EQ (info.unitId, 0);
        EXPECT_EQ (info.flags, row.flags) << "flags 0x" << juce::String::toHexString (info.flags);
    }
}
