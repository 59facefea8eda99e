#pragma once

#include <juce_core/juce_core.h>

/**
    Reads numbers from text as String::getDoubleValue reads them (leading
    whitespace, a sign, digits with one point, an exponent; whatever follows is
    ignored, and text with no number reads as 0), but safely for any text.
    JUCE's reader accumulates the exponent in an int, which overflows on ten
    or more digits; here such an exponent is shortened to one that leaves the
    number just as far beyond a double's range.
*/
struct NumberText
{
    static double read (const juce::String& text);

    /** Exponents with more significant digits than this become this many
        nines: no digit count of a text read here can bring them back in range. */
    static constexpr int maxExponentDigits = 7;

    /** Only this many characters of a longer text are read, so that its digits
        cannot shift the point by as much as a shortened exponent. */
    static constexpr int maxCharacters = 1 << 20;
};
