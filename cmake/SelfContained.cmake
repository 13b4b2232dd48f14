# Self-contained programs: a program that links the object files of its whole closure of the
# tree's libraries instead of the shared libraries themselves. Libraries from outside the build
# (the C++ runtime, OpenSSL, the sanitizers' runtimes) stay shared, and no run path is written, so
# that a copy of the program anywhere loads nothing a user of the build tree can write, and each
# process-wide object of the tree (main queue, pool, timer service, bundle) exists once in it.
# The objects are the libraries' own (position-independent already): nothing compiles twice.
# The links are read in the top-level folder, so an imported target a library links (a pkg-config
# module, CURL) is found there only when it was imported GLOBAL.
include_guard(GLOBAL)

# tavrin_self_contained(<executable>)
# The program's links are read at the end of the top-level folder, once every library of the
# closure and every link added to it is known.
function(tavrin_self_contained target)
    set_target_properties(${target} PROPERTIES
        SKIP_BUILD_RPATH ON INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH OFF)
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tavrin_self_contained_link [[${target}]])")
endfunction()

# One link item as the walk sees it: the target it names (aliases resolved), or the item itself
# when it names none. A library's INTERFACE_LINK_LIBRARIES wraps private links in LINK_ONLY; any
# other generator expression could hide a tree library, so it stops the configure step.
function(_tavrin_link_item out item owner)
    if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
        set(item ${CMAKE_MATCH_1})
    elseif(item MATCHES "\\$<")
        message(FATAL_ERROR "tavrin_self_contained: ${owner} links ${item}, which the closure walk cannot follow")
    endif()
    if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
    endif()
    set(${out} ${item} PARENT_SCOPE)
endfunction()

# Depth first from <item>: the built libraries into _closure (each after the libraries it links,
# the order in which their shared copies start), everything else into _outside.
function(_tavrin_closure_visit item owner)
    _tavrin_link_item(item ${item} ${owner})
    if(item IN_LIST _visited)
        return()
    endif()
    list(APPEND _visited ${item})
    set(imported OFF)
    if(TARGET ${item})
        get_target_property(imported ${item} IMPORTED)
    endif()
    if(NOT TARGET ${item} OR imported)
        list(APPEND _outside ${item})
    else()
        get_target_property(type ${item} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            get_property(links TARGET ${item} PROPERTY INTERFACE_LINK_LIBRARIES)
        elseif(type MATCHES "^(SHARED|STATIC|OBJECT)_LIBRARY$")
            get_property(links TARGET ${item} PROPERTY LINK_LIBRARIES)
        else()
            message(FATAL_ERROR "tavrin_self_contained: ${owner} links ${item}, a ${type}")
        endif()
        foreach(link IN LISTS links)
            # Links added from another folder come between markers of that folder.
            if(NOT link MATCHES "^::@")
                _tavrin_closure_visit(${link} ${item})
            endif()
        endforeach()
        list(APPEND _closure ${item})
    endif()
    set(_visited ${_visited} PARENT_SCOPE)
    set(_closure ${_closure} PARENT_SCOPE)
    set(_outside ${_outside} PARENT_SCOPE)
endfunction()

function(_tavrin_self_contained_link target)
    get_property(links TARGET ${target} PROPERTY LINK_LIBRARIES)
    set(_visited "")
    set(_closure "")
    set(_outside "")
    foreach(link IN LISTS links)
        if(NOT link MATCHES "^::@")
            _tavrin_closure_visit(${link} ${target})
        endif()
    endforeach()
    # The program takes what the libraries give their users (headers, definitions, link options)
    # without linking them; the outside libraries bring their own through the link.
    set(objects "")
    foreach(library IN LISTS _closure)
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
        target_include_directories(${target} SYSTEM PRIVATE
            $<TARGET_PROPERTY:${library},INTERFACE_SYSTEM_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
        target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_OPTIONS>)
        target_link_options(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_LINK_OPTIONS>)
        target_link_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_LINK_DIRECTORIES>)
        get_target_property(type ${library} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND objects $<TARGET_OBJECTS:${library}>)
        endif()
    endforeach()
    target_sources(${target} PRIVATE ${objects})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${_outside})
endfunction()
