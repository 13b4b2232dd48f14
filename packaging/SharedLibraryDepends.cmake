# Run by CPack once the package's files are staged: adds to Depends what dpkg-shlibdeps finds for
# the package's ELF files. CPack's own search (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) starts two processes
# for every staged file, several hundred with the flags, which costs more than the rest of the
# packaging; here an ELF file is told by its first four bytes. CPack's search would also add
# ldconfig calls in a postinst and a postrm for the libraries in lib/tavrin, which are found
# through the programs' run path and never through the linker's cache.
cmake_policy(VERSION 3.25)
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${staged}/*")
set(elf_files "")
foreach(file IN LISTS files)
    # Links point outside the package (the bundle's tools).
    if(NOT IS_SYMLINK "${file}")
        file(READ "${file}" magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46")
            list(APPEND elf_files "${file}")
        endif()
    endif()
endforeach()
if(NOT elf_files)
    return()
endif()
if(NOT CPACK_TAVRIN_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) was not found when the tree was configured")
endif()

# dpkg-shlibdeps reads every file's dynamic relocations through objdump, only to find copy
# relocations by their symbols' names. A sanitizer build's libraries carry a million relocations
# each, which cost dpkg-shlibdeps minutes of parsing: the objdump it finds first on the PATH keeps
# the copy relocations alone, all it reads them for.
find_program(objdump objdump REQUIRED)
set(tools "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps-tools")
file(MAKE_DIRECTORY "${tools}")
# A shared library has no copy relocations (only executables do): its table is not printed.
file(WRITE "${tools}/objdump" "#!/bin/sh
for last; do :; done
case \"$last\" in
*.so | *.so.*)
    for argument; do shift; [ \"$argument\" = -R ] || set -- \"$@\" \"$argument\"; done
    exec \"${objdump}\" \"$@\" ;;
esac
\"${objdump}\" \"$@\" | awk '
    /^DYNAMIC RELOCATION RECORDS/ { relocations = 1; print; getline; print; next }
    /^$/ { relocations = 0 }
    !relocations || $2 ~ /^R_[A-Z0-9_]+_COPY$/'
")
file(CHMOD "${tools}/objdump" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# dpkg-shlibdeps wants a source package's debian/control. Without a DEBIAN folder it finds no
# package root for $ORIGIN, so it leaves the package's own libraries unread where files load them:
# their unversioned names give no dependency anyway, and reading each a second time, as a library,
# cost as much as the rest. Each is still read once as a file of the package.
file(MAKE_DIRECTORY "${staged}/debian")
file(WRITE "${staged}/debian/control" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${tools}:$ENV{PATH}"
                        ${CPACK_TAVRIN_SHLIBDEPS} --ignore-missing-info -O ${elf_files}
    WORKING_DIRECTORY "${staged}"
    OUTPUT_VARIABLE found
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${staged}/debian")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${elf_files}:\n${errors}")
endif()
string(REGEX REPLACE "^.*Depends=" "" found "${found}")
list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ${found})
list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
