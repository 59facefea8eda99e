# Faults of the VST3 client in JUCE 7.0.5 that reach the bundle, fixed in
# patched copies of the two files they live in. Each patch says "Vesperline:"
# where it departs from JUCE.
#
# juce_audio_processors/format_types/juce_VST3Common.h
#   - every process() call copied the input bus's channel map, which allocates
#     on the audio thread; later JUCE versions take it by reference, as here;
#   - a block with more samples than the host announced in setupProcessing
#     was copied into a scratch buffer sized for the announced maximum, past
#     its end; such a block is now processed in the host's own output buffers,
#     and on an input layout the client refuses it is not processed at all
#     (the silent stand-in buffer overflowed the scratch buffer too), nor
#     when an output channel it would be processed in is missing;
#   - a speaker arrangement holding the top speaker bit overflowed a signed
#     negation when converted to a JUCE channel set.
#
# juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
#   - restoring a damaged state trusted the size of JUCE's private section at
#     the end of the block and read outside the block; and it read that
#     section with ValueTree's reader, which trusts the counts it finds and can
#     spend minutes or gigabytes on damaged ones. Both now refuse damage;
#   - a choice parameter was announced without ParameterInfo::kIsList, so
#     hosts showed a slider over its steps instead of a list of its names;
#   - an announced maximum block size of any int32 sized the scratch buffers
#     (an absurd one threw std::bad_alloc into the host; zero or less left
#     the buffers without storage); it is now limited to 1 to 65536;
#   - a layout with more channels set by setBusArrangements (also the "next
#     best" one it falls back to) and processed before the next activation
#     took scratch channels that did not exist; the scratch buffers now
#     follow the layout;
#   - IEditController::getParameterInfo with an index out of range threw
#     std::out_of_range from the SDK's parameter container into the host;
#   - process() read and wrote 64-bit buffers as 32-bit ones (and the other
#     way) when the call's sample size differed from the one set up;
#   - NaN from setParamNormalized or a parameter-change queue passed every
#     range check into the parameter's value; it is now ignored, and queue
#     values outside [0, 1] are clamped;
#   - every process() call stored the processor's non-realtime flag and the
#     controller's "playing" flag and swapped the flags of the parameters
#     changed by the plug-in, each with a locked instruction, and tested every
#     bit of those flags; plain loads now find that nothing changed.
#
# Only the plug-in's VST3 client sees the copies; JUCE's hosting code, used by
# the tests and tools, includes the original header by a relative path.

find_program(VESPERLINE_PATCH_EXECUTABLE patch REQUIRED)

# Writes <fixed_root>/<relative_path>, the module file patched with patch_file.
function(_vesperline_patch_juce_file relative_path patch_file fixed_root)
    set(original "${JUCE_MODULES_DIR}/${relative_path}")
    set(fixed "${fixed_root}/${relative_path}")

    # JUCE ships these files with CRLF line ends; the patches are written against LF.
    file(READ "${original}" content)
    string(REPLACE "\r\n" "\n" content "${content}")
    file(WRITE "${fixed}.orig" "${content}")

    execute_process(
        COMMAND "${VESPERLINE_PATCH_EXECUTABLE}" --quiet --forward --reject-file=- -o "${fixed}" "${fixed}.orig" "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to ${original} (another JUCE version?):\n${output}")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
endfunction()

# Makes JUCE's client target for format (VST3, LV2) compile, instead of the
# module's own translation unit, one under fixed_root that includes the patched
# copy of client_file (relative to juce_audio_plugin_client).
function(_vesperline_compile_fixed_client_unit format client_file fixed_root)
    set(original_unit "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
    set(fixed_unit "${fixed_root}/juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp")
    file(WRITE "${fixed_unit}" "#include \"${client_file}\"\n")

    get_target_property(client_sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)

    # Every plug-in target of the project shares JUCE's client target.
    if("${fixed_unit}" IN_LIST client_sources)
        return()
    endif()

    list(FIND client_sources "${original_unit}" index)

    if(index EQUAL -1)
        message(FATAL_ERROR "The ${format} client target does not compile ${original_unit}; the fixes need another way in")
    endif()

    list(REMOVE_AT client_sources ${index})
    list(APPEND client_sources "${fixed_unit}")
    set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${client_sources}")
endfunction()

# Builds the VST3 client of plugin_target (a juce_add_plugin target) from the
# patched copies.
function(vesperline_use_fixed_juce_vst3_client plugin_target)
    set(fixed_root "${CMAKE_BINARY_DIR}/juce-fixed")

    _vesperline_patch_juce_file(juce_audio_processors/format_types/juce_VST3Common.h
                                "${CMAKE_SOURCE_DIR}/cmake/juce_VST3Common.patch" "${fixed_root}")
    _vesperline_patch_juce_file(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
                                "${CMAKE_SOURCE_DIR}/cmake/juce_VST3_Wrapper.patch" "${fixed_root}")

    _vesperline_compile_fixed_client_unit(VST3 VST3/juce_VST3_Wrapper.cpp "${fixed_root}")

    # Found before the module's own copy of the header.
    target_include_directories(${plugin_target}_VST3 BEFORE PRIVATE "${fixed_root}")
endfunction()
