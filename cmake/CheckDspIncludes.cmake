# Fails if a file of the DSP library (DSP_DIR, plugin/dsp) includes a JUCE
# header, or a project header from outside its own folder (which could bring
# JUCE in through the back door). Standard and system headers are fine.
#
#   cmake -DDSP_DIR=<plugin/dsp> [-DSTAMP=<file>] -P CheckDspIncludes.cmake
#
# Run at configure time and again whenever a file of the library changes.

if(NOT DSP_DIR)
    message(FATAL_ERROR "CheckDspIncludes.cmake: set DSP_DIR")
endif()

file(GLOB_RECURSE dsp_files LIST_DIRECTORIES false "${DSP_DIR}/*")
list(FILTER dsp_files INCLUDE REGEX "\\.(h|hpp|c|cc|cpp|cxx|inl|ipp)$")

set(offences "")
foreach(file IN LISTS dsp_files)
    file(STRINGS "${file}" include_lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS include_lines)
        string(TOLOWER "${line}" lowered)
        if(lowered MATCHES "juce")
            list(APPEND offences "${file}: ${line}  (a JUCE header)")
        elseif(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"" AND NOT CMAKE_MATCH_1 MATCHES "^dsp/[^./][^/]*$")
            list(APPEND offences "${file}: ${line}  (not a header of plugin/dsp, which are included as \"dsp/Name.h\")")
        elseif(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]")
            list(APPEND offences "${file}: ${line}  (an include through a macro cannot be checked)")
        endif()
    endforeach()
endforeach()

if(offences)
    list(JOIN offences "\n  " listed)
    message(FATAL_ERROR "plugin/dsp must stay free of JUCE, but:\n  ${listed}")
endif()

if(STAMP)
    file(TOUCH "${STAMP}")
endif()
