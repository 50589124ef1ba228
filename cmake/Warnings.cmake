# Warning set shared by every target of the project.
add_library(torvane_warnings INTERFACE)
target_compile_options(torvane_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
