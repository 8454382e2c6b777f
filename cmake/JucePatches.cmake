# Fixes to the framework's VST3 client as this plug-in compiles it.
#
# Debian's JUCE is used as installed and stays untouched: at configure time the
# framework's plug-in client module and the files that the patches in
# cmake/juce-patches change are copied into the build tree, the patches are
# applied to the copies, and the VST3 target compiles them. Each patch
# is a unified diff against the modules folder (a/<module>/..., b/<module>/...),
# applied with `patch -p1` and no fuzz; a patch that does not apply stops the
# configure.

set(VORLANE_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/juce-patches")

# vorlane_compile_patched_juce(<VST3 target>)
#
# The wrapper's translation unit includes its neighbours by relative path, so
# the whole juce_audio_plugin_client module is mirrored and the target compiles
# the mirror's VST3 unit instead of the installed one. The mirror's folder
# also comes first on the target's include path, where the wrapper's
# <juce_audio_processors/format_types/...> includes find the patched headers.
function(vorlane_compile_patched_juce target)
    find_program(VORLANE_PATCH_EXECUTABLE patch)

    if(NOT VORLANE_PATCH_EXECUTABLE)
        message(FATAL_ERROR "The framework patches need 'patch' (scripts/install-deps installs it).")
    endif()

    # The VST3 unit as JUCE's CMake support hands it to the plug-in target.
    get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER client_sources INCLUDE REGEX "/juce_audio_plugin_client/juce_audio_plugin_client_VST3\\.cpp$")
    list(LENGTH client_sources found)

    if(NOT found EQUAL 1)
        message(FATAL_ERROR "JUCE's VST3 client unit was not found; cannot compile the patched framework files.")
    endif()

    set(installed_unit "${client_sources}")
    get_filename_component(client_dir "${installed_unit}" DIRECTORY)
    get_filename_component(modules_dir "${client_dir}" DIRECTORY)

    file(GLOB patches CONFIGURE_DEPENDS "${VORLANE_JUCE_PATCH_DIR}/*.patch")
    list(SORT patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # Pristine copies of every file a patch names, patched in a fresh folder.
    set(stage "${CMAKE_BINARY_DIR}/juce-patches/stage")
    set(out "${CMAKE_BINARY_DIR}/juce-patches/modules")
    file(REMOVE_RECURSE "${stage}")
    set(patched_files)

    foreach(patch IN LISTS patches)
        file(STRINGS "${patch}" new_names REGEX "^\\+\\+\\+ b/")

        foreach(line IN LISTS new_names)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" file_name "${line}")

            if(NOT file_name IN_LIST patched_files)
                if(NOT EXISTS "${modules_dir}/${file_name}")
                    message(FATAL_ERROR "${patch} names ${file_name}, which is not in ${modules_dir}.")
                endif()

                list(APPEND patched_files "${file_name}")
                get_filename_component(parent "${stage}/${file_name}" DIRECTORY)
                file(MAKE_DIRECTORY "${parent}")
                file(COPY_FILE "${modules_dir}/${file_name}" "${stage}/${file_name}")
                get_filename_component(installed_parent "${modules_dir}/${file_name}" DIRECTORY)
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                    "${modules_dir}/${file_name}" "${installed_parent}")
            endif()
        endforeach()
    endforeach()

    foreach(patch IN LISTS patches)
        execute_process(
            COMMAND "${VORLANE_PATCH_EXECUTABLE}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -i "${patch}"
            WORKING_DIRECTORY "${stage}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch} does not apply to the framework in ${modules_dir}:\n${output}")
        endif()
    endforeach()

    # The mirror: the client module as installed plus the patched files. Every
    # file is written only when its contents change, so that a new configure
    # does not rebuild the wrapper. Each file and folder of the module is a
    # configure dependency: a package upgrade renames files into place with
    # their old times, which only their folder's time shows.
    set(stamp_file "${CMAKE_BINARY_DIR}/juce-patches/mirror-stamp")
    set(stamp "JUCE_VERSION=${JUCE_VERSION}\nmodules=${modules_dir}\n")
    set(old_stamp "")

    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" old_stamp)
    endif()

    # A mirror of another framework is made anew.
    if(NOT old_stamp STREQUAL stamp)
        file(REMOVE_RECURSE "${out}" "${stamp_file}")
    endif()

    file(GLOB_RECURSE client_entries CONFIGURE_DEPENDS LIST_DIRECTORIES TRUE RELATIVE "${modules_dir}" "${client_dir}/*")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${client_dir}")
    set(mirror_files ${patched_files})

    foreach(file_name IN LISTS client_entries)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${modules_dir}/${file_name}")

        if(NOT IS_DIRECTORY "${modules_dir}/${file_name}" AND NOT file_name IN_LIST patched_files)
            list(APPEND mirror_files "${file_name}")
            get_filename_component(parent "${out}/${file_name}" DIRECTORY)
            file(MAKE_DIRECTORY "${parent}")
            file(COPY_FILE "${modules_dir}/${file_name}" "${out}/${file_name}" ONLY_IF_DIFFERENT)
        endif()
    endforeach()

    foreach(file_name IN LISTS patched_files)
        get_filename_component(parent "${out}/${file_name}" DIRECTORY)
        file(MAKE_DIRECTORY "${parent}")
        file(COPY_FILE "${stage}/${file_name}" "${out}/${file_name}" ONLY_IF_DIFFERENT)
    endforeach()

    # Files removed from the framework, or whose patch is gone.
    file(GLOB_RECURSE mirrored RELATIVE "${out}" "${out}/*")

    foreach(file_name IN LISTS mirrored)
        if(NOT file_name IN_LIST mirror_files)
            file(REMOVE "${out}/${file_name}")
        endif()
    endforeach()

    if(NOT old_stamp STREQUAL stamp)
        file(WRITE "${stamp_file}" "${stamp}")
    endif()

    # The installed unit stays a source of the target, as an inactive one:
    # compiling both would define the wrapper twice.
    set_source_files_properties("${installed_unit}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE "${out}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    target_include_directories(${target} BEFORE PRIVATE "${out}")

    list(LENGTH patches count)
    message(STATUS "JUCE: ${count} patches applied to build-tree copies for ${target}")
endfunction()
