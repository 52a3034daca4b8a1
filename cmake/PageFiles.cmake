# The page that both deliverables carry. One folder of the build tree, page/, holds exactly the
# embedded files, so the page also opens from disk in an ordinary browser (the preview); JUCE's
# generator turns the same files into the index BinaryData that the product descriptor hands to
# the editor's resource provider.

set(OB_PAGE_DIR "${CMAKE_BINARY_DIR}/page")
set(OB_NODE_MODULES "${PROJECT_SOURCE_DIR}/node_modules")

# The fonts come from npm (scripts/setup.sh runs npm ci): the Latin subsets, with the variable
# Montserrat copied once for each weight the theme declares.
set(OB_ITALIANA_FONT "${OB_NODE_MODULES}/@fontsource/italiana/files/italiana-latin-400-normal.woff2")
set(OB_MONTSERRAT_FONT "${OB_NODE_MODULES}/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2")
set(OB_FONT_LICENCES
    "${OB_NODE_MODULES}/@fontsource/italiana/LICENSE"
    "${OB_NODE_MODULES}/@fontsource-variable/montserrat/LICENSE")

function(ob_page_file_source name out)
    if(name STREQUAL "Italiana-n400.woff2")
        set(source "${OB_ITALIANA_FONT}")
    elseif(name MATCHES "^Montserrat-n[0-9]+\\.woff2$")
        set(source "${OB_MONTSERRAT_FONT}")
    else()
        set(product "${PROJECT_SOURCE_DIR}/Source/web/${name}")
        set(series "${PROJECT_SOURCE_DIR}/Shared/web/${name}")
        # The page reaches every file by its file name alone: two files of one name cannot both ship.
        if(EXISTS "${product}" AND EXISTS "${series}")
            message(FATAL_ERROR "Page file ${name} is in both Source/web and Shared/web")
        elseif(EXISTS "${product}")
            set(source "${product}")
        else()
            set(source "${series}")
        endif()
    endif()
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "Page file ${name} not found at ${source} (fonts: run scripts/setup.sh)")
    endif()
    set(${out} "${source}" PARENT_SCOPE)
endfunction()

# ob_add_page_files(target names...): copies the named page files into page/ and embeds them as
# the static library target. The names must be in ascending byte order, the order of the index.
function(ob_add_page_files target)
    set(names ${ARGN})
    set(sorted ${names})
    list(SORT sorted COMPARE STRING CASE SENSITIVE)
    list(REMOVE_DUPLICATES sorted)
    if(NOT names STREQUAL sorted)
        message(FATAL_ERROR "Page files must be listed once each, in ascending byte order: ${sorted}")
    endif()

    # Files left in page/ by an earlier list would make the preview differ from what is embedded.
    file(GLOB stale LIST_DIRECTORIES true "${OB_PAGE_DIR}/*")
    foreach(path IN LISTS stale)
        get_filename_component(name "${path}" NAME)
        if(NOT name IN_LIST names)
            file(REMOVE_RECURSE "${path}")
        endif()
    endforeach()

    set(copies)
    foreach(name IN LISTS names)
        ob_page_file_source("${name}" source)
        add_custom_command(OUTPUT "${OB_PAGE_DIR}/${name}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${OB_PAGE_DIR}"
            COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${OB_PAGE_DIR}/${name}"
            DEPENDS "${source}"
            VERBATIM)
        list(APPEND copies "${OB_PAGE_DIR}/${name}")
    endforeach()

    juce_add_binary_data(${target} SOURCES ${copies})
endfunction()

# The fonts' licence travels with every deliverable that embeds them, and sits beside page/.
function(ob_ship_font_licences)
    set(licenceDir "${CMAKE_BINARY_DIR}/page-licences")
    set(families Italiana Montserrat)
    set(named)
    foreach(licence family IN ZIP_LISTS OB_FONT_LICENCES families)
        configure_file("${licence}" "${licenceDir}/${family}-OFL.txt" COPYONLY)
        list(APPEND named "${licenceDir}/${family}-OFL.txt")
    endforeach()

    get_target_property(bundle RuvaVesk_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    add_custom_command(TARGET RuvaVesk_VST3 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources"
        COMMAND ${CMAKE_COMMAND} -E copy ${named} "${bundle}/Contents/Resources"
        VERBATIM)
    add_custom_command(TARGET RuvaVesk_Standalone POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy ${named} "$<TARGET_FILE_DIR:RuvaVesk_Standalone>"
        VERBATIM)
endfunction()
