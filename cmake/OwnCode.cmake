# Our own code builds with warnings as errors; JUCE's sources, compiled into the same targets,
# keep JUCE's own flags. Contraction stays off so that a multiply-add is never fused on one
# target CPU and not on another: results are the formulas', bit for bit, everywhere.
set(OB_OWN_WARNINGS -Wall -Wextra -Werror)
set(OB_FP_FLAGS -ffp-contract=off)

# Adds sources of our own to a target, with our warning flags on them alone.
function(ob_add_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${OB_OWN_WARNINGS}")
endfunction()

# JUCE's module folder counts as a system folder, so its headers raise no warnings in our files.
function(ob_juce_headers_are_system target)
    target_include_directories(${target} SYSTEM PRIVATE "${RUVA_JUCE_DIR}/modules")
endfunction()
