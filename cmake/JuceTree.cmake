# Where scripts/setup.sh keeps the patched JUCE tree (scripts/setup-lib.sh decides it the same
# way): $RUVA_CACHE, else marlow-ruva-vesk in the user's cache folder ($XDG_CACHE_HOME, else
# ~/.cache). An empty variable counts as unset, as it does for the scripts.
function(ob_default_juce_dir out)
    if(NOT "$ENV{RUVA_CACHE}" STREQUAL "")
        set(cache "$ENV{RUVA_CACHE}")
    elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(cache "$ENV{XDG_CACHE_HOME}/marlow-ruva-vesk")
    else()
        set(cache "$ENV{HOME}/.cache/marlow-ruva-vesk")
    endif()
    set(${out} "${cache}/juce-8.0.6+ds" PARENT_SCOPE)
endfunction()

# Run as a script (cmake -P), it prints the default, for tests/setup.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    ob_default_juce_dir(dir)
    message(STATUS "${dir}")
endif()
