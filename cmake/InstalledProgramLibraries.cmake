# Run by the installation once the programs and the closure of their libraries are installed: takes
# away the libraries no installed program loads. A linker that leaves out what a file does not use
# (--as-needed, Debian's default outside sanitizer builds) makes that set smaller than the closure
# the links name, and only the linked files tell it.
#   TAVRIN_PROGRAMS           the installed programs
#   TAVRIN_LIBRARY_FOLDER     where the closure's libraries were installed
#   TAVRIN_LIBRARIES          their file names
cmake_policy(VERSION 3.25)
set(followed "")
foreach(name IN LISTS TAVRIN_LIBRARIES)
    string(REPLACE "." "\\." name "${name}")
    list(APPEND followed "^${name}$")
endforeach()
# Only the tree's libraries are followed, each through its own run path ($ORIGIN). The system's
# library folders would be searched only for a tree library its run path misses, which is an error
# here anyway: CMake asks ldconfig to list them once per library it resolves, so it is given a
# command that lists none.
set(CMAKE_LDCONFIG_COMMAND true)
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${TAVRIN_PROGRAMS}
    RESOLVED_DEPENDENCIES_VAR loaded
    UNRESOLVED_DEPENDENCIES_VAR unresolved
    PRE_INCLUDE_REGEXES ${followed}
    PRE_EXCLUDE_REGEXES ".*")
if(unresolved)
    message(FATAL_ERROR "The installed programs do not find ${unresolved} in ${TAVRIN_LIBRARY_FOLDER}")
endif()
set(loaded_names "")
foreach(file IN LISTS loaded)
    cmake_path(GET file FILENAME name)
    list(APPEND loaded_names ${name})
endforeach()
foreach(name IN LISTS TAVRIN_LIBRARIES)
    if(NOT name IN_LIST loaded_names)
        message(STATUS "Removing (no program loads it): ${TAVRIN_LIBRARY_FOLDER}/${name}")
        file(REMOVE "${TAVRIN_LIBRARY_FOLDER}/${name}")
    endif()
endforeach()
