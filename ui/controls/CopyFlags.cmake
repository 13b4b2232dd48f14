# Copies the two-letter country flags of SOURCE into DESTINATION under upper-case names (us.png
# becomes US.png); the package's other pictures (regions, the earth) are left out.
file(MAKE_DIRECTORY ${DESTINATION})
file(GLOB flags ${SOURCE}/*.png)
if(NOT flags)
    message(FATAL_ERROR "No flags in ${SOURCE}: install iso-flags-png-320x240 (scripts/setup)")
endif()
foreach(flag IN LISTS flags)
    cmake_path(GET flag STEM code)
    if(code MATCHES "^[a-z][a-z]$")
        string(TOUPPER ${code} upper)
        file(COPY_FILE ${flag} ${DESTINATION}/${upper}.png ONLY_IF_DIFFERENT)
    endif()
endforeach()
