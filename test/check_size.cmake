# Prints the size of PROGRAM, built for ARCH, against BUDGET (bytes) and
# fails when it is larger.
file(SIZE "${PROGRAM}" size)
get_filename_component(name "${PROGRAM}" NAME)
set(name "${name} (${ARCH})")
message("${name}: ${size} bytes (budget ${BUDGET})")
if(size GREATER BUDGET)
  math(EXPR over "${size} - ${BUDGET}")
  message(FATAL_ERROR "${name} is ${over} bytes over its budget")
endif()
