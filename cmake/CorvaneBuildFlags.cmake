# Floating-point results must not depend on the build machine, and NaN cleaning relies
# on IEEE semantics: no fast-math, no FMA contraction, x86-64 baseline.
add_compile_options(-fno-fast-math -fno-finite-math-only -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    add_compile_options(-march=x86-64 -mtune=generic)
endif()

if(CORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Warnings for the system's own code only (JUCE's sources keep their own settings).
set(CORVANE_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wno-unused-parameter -Wdeprecated-declarations)
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE ${CORVANE_WARNING_FLAGS})
