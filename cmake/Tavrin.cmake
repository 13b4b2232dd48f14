# Build conventions shared by every target of the tree.
include_guard(GLOBAL)
include(GoogleTest)

find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)

# ---------------------------------------------------------------------------------------------
# Compiler cache
find_program(TAVRIN_CCACHE ccache)
if(TAVRIN_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${TAVRIN_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# ---------------------------------------------------------------------------------------------
# Flags that must be the same for every object, so that one precompiled header serves all:
# position-independent code everywhere (executables link it fine), sanitizers everywhere.
add_compile_options(-fPIC)
# Asio decides whether to use aligned_alloc from a libstdc++ macro that exists only once a
# standard header was included; a file that includes Asio first would allocate with operator new
# what another library frees with free(). Deciding it here makes every file agree.
add_compile_definitions(ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_HAS_STD_ALIGNED_ALLOC=1
                        GTEST_LINKED_AS_SHARED_LIBRARY=1 GTEST_HAS_PTHREAD=1)
if(TAVRIN_SANITIZE)
    add_compile_options(-fsanitize=${TAVRIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TAVRIN_SANITIZE})
    if(TAVRIN_SANITIZE MATCHES "thread")
        # Asio's handler fences sit beside its scheduler's mutex, which ThreadSanitizer sees;
        # g++ only warns that it cannot instrument the fences themselves.
        add_compile_options(-Wno-tsan)
    endif()
endif()

set(TAVRIN_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Werror)

# Asio is header-only; this target carries its include and thread needs.
add_library(tavrin_asio INTERFACE)
target_link_libraries(tavrin_asio INTERFACE Threads::Threads)

# ---------------------------------------------------------------------------------------------
# GoogleTest, built from Debian's sources so that it carries our sanitizer flags.
if(TAVRIN_TESTS OR TAVRIN_BENCH)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# ---------------------------------------------------------------------------------------------
# Build speed: unity batches, linker, debug information.
if(TAVRIN_UNITY_BATCH GREATER 0)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TAVRIN_UNITY_BATCH})
endif()
if(NOT TAVRIN_LINKER)
    find_program(TAVRIN_MOLD mold)
    if(TAVRIN_MOLD)
        set(TAVRIN_LINKER mold)
    endif()
endif()
if(TAVRIN_LINKER)
    add_link_options(-fuse-ld=${TAVRIN_LINKER})
endif()
if(TAVRIN_DEBUG_INFO)
    separate_arguments(_debug_info UNIX_COMMAND "${TAVRIN_DEBUG_INFO}")
    add_compile_options($<$<CONFIG:Debug>:${_debug_info}>)
endif()

# ---------------------------------------------------------------------------------------------
# Precompiled headers of the heavy third-party headers, each built once and reused by every
# project target of its kind: "tests" gives the tests one with the test frameworks and the
# libraries none; "split" also gives the libraries one without the test frameworks; "shared" gives
# every target the one with them.
function(_tavrin_pch name)
    set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// Anchor of a shared precompiled header.\n")
    endif()
    add_library(${name} OBJECT ${source})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_precompile_headers(${name} PRIVATE ${ARGN})
    target_compile_options(${name} PRIVATE ${TAVRIN_WARNINGS})
    if(TAVRIN_CCACHE)
        target_compile_options(${name} PRIVATE -fpch-preprocess)
    endif()
    foreach(header IN LISTS ARGN)
        if(header MATCHES "gtest|gmock")
            target_include_directories(${name} SYSTEM PRIVATE
                $<TARGET_PROPERTY:gtest,INTERFACE_INCLUDE_DIRECTORIES>
                $<TARGET_PROPERTY:gmock,INTERFACE_INCLUDE_DIRECTORIES>)
            break()
        endif()
    endforeach()
endfunction()

set(_library_pch_headers <nlohmann/json.hpp> <asio.hpp>)
set(_test_pch_headers ${_library_pch_headers})
if(TARGET gtest)
    list(APPEND _test_pch_headers <gtest/gtest.h> <gmock/gmock.h>)
endif()
if(TAVRIN_PCH STREQUAL "tests")
    _tavrin_pch(tavrin_test_pch ${_test_pch_headers})
    set(TAVRIN_TEST_PCH tavrin_test_pch)
elseif(TAVRIN_PCH STREQUAL "split")
    _tavrin_pch(tavrin_library_pch ${_library_pch_headers})
    _tavrin_pch(tavrin_test_pch ${_test_pch_headers})
    set(TAVRIN_LIBRARY_PCH tavrin_library_pch)
    set(TAVRIN_TEST_PCH tavrin_test_pch)
elseif(TAVRIN_PCH STREQUAL "shared")
    _tavrin_pch(tavrin_pch ${_test_pch_headers})
    set(TAVRIN_LIBRARY_PCH tavrin_pch)
    set(TAVRIN_TEST_PCH tavrin_pch)
elseif(NOT TAVRIN_PCH STREQUAL "off")
    message(FATAL_ERROR "TAVRIN_PCH must be tests, split, shared or off, not '${TAVRIN_PCH}'")
endif()

# _tavrin_common(<target> [LIBRARY|TEST])
function(_tavrin_common target kind)
    target_compile_options(${target} PRIVATE ${TAVRIN_WARNINGS})
    set(pch ${TAVRIN_${kind}_PCH})
    if(pch)
        target_precompile_headers(${target} REUSE_FROM ${pch})
        if(TAVRIN_CCACHE)
            target_compile_options(${target} PRIVATE -fpch-preprocess)
        endif()
    endif()
endfunction()

# tavrin_library(<target> [STATIC] SOURCES ... PUBLIC_DEPS ... PRIVATE_DEPS ...)
# Public headers live in <folder>/include/<layer>/..., included as "<layer>/<Class>.h".
function(tavrin_library target)
    cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    if(ARG_STATIC)
        add_library(${target} STATIC ${ARG_SOURCES})
    else()
        add_library(${target} SHARED ${ARG_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    _tavrin_common(${target} LIBRARY)
endfunction()

# The label every test of a folder carries: the library it tests, found by the longest folder
# prefix below (platform layers carry their layer's name and "platform"). A test folder that maps
# to no library stops the configure step, so a new or renamed folder cannot go unlabelled.
set(TAVRIN_FOLDER_LABELS
    foundation=bedrune framework/tessary=tessary requests=codrel api=parlon serverconfig=gorvath
    vpn/core=conduxa vpn/core/partola=partola vpn/ikev2=nevari vpn/wireguard=grelwin
    vpn/openvpn=tarnel vpn/killswitch=haltren helperclient=helper helpertool=helpertool
    proxy=sorvex quality=echovan locations=placora preferences=settora account=acctora wlan=skyvet
    ui/kit=pantrel ui=facetta app=tavrin launcher=startel testbed=testbed)

function(_tavrin_component_labels out)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(rel MATCHES "^platform/([^/]+)")
        set(${out} ${CMAKE_MATCH_1} platform PARENT_SCOPE)
        return()
    endif()
    set(best_folder "")
    set(best_label "")
    foreach(pair IN LISTS TAVRIN_FOLDER_LABELS)
        string(REPLACE "=" ";" kv ${pair})
        list(GET kv 0 folder)
        list(GET kv 1 label)
        string(LENGTH "${folder}" length)
        string(LENGTH "${best_folder}" best_length)
        if((rel STREQUAL folder OR rel MATCHES "^${folder}/") AND length GREATER best_length)
            set(best_folder ${folder})
            set(best_label ${label})
        endif()
    endforeach()
    if(NOT best_label)
        message(FATAL_ERROR "Tests in ${rel} map to no library: add the folder to TAVRIN_FOLDER_LABELS in cmake/Tavrin.cmake")
    endif()
    set(${out} ${best_label} PARENT_SCOPE)
endfunction()

set(TAVRIN_TEST_ENVIRONMENT
    "HOME=${CMAKE_BINARY_DIR}/test-home"
    "DBUS_SESSION_BUS_ADDRESS=disabled:"
    "DISPLAY="
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    # Debian's cpp-httplib, under the test servers, is not built with ThreadSanitizer.
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/testbed/support/tsan-suppressions.txt")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home)

# tavrin_tests(<target> SOURCES ... DEPS ... LABELS ... [TIMEOUT <s>])
function(tavrin_tests target)
    if(NOT TAVRIN_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} tavrin_test_main GTest::gmock)
    # Every test sees a main bundle; a test folder may set other values after this call.
    string(REPLACE "_" "-" identifier ${target})
    tavrin_bundle_info(${target} NAME ${target} DISPLAY_NAME ${target} IDENTIFIER com.tavrin.tests.${identifier})
    _tavrin_common(${target} TEST)
    _tavrin_component_labels(labels)
    list(APPEND labels ${ARG_LABELS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${target}_TESTS
        PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    # List-valued properties do not survive discovery at test time, so a second file, read
    # after the discovered tests, sets them on each test.
    set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(GENERATE OUTPUT ${properties_file} CONTENT
"foreach(test IN LISTS ${target}_TESTS)
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${TAVRIN_TEST_ENVIRONMENT}\")
endforeach()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# ---------------------------------------------------------------------------------------------
# Bundle information: each executable carries its own values, compiled into it and handed to
# platform::Bundle before main() runs.
#
# tavrin_bundle_info(<executable> [NAME <text>] [DISPLAY_NAME <text>] [IDENTIFIER <text>]
#                    [SHORT_VERSION <text>] [VERSION <text>])
# Sets "CFBundleName", "CFBundleDisplayName", "CFBundleIdentifier",
# "CFBundleShortVersionString" and "CFBundleVersion". A key left out is absent, except the
# versions: the short version defaults to the project version, the build number to
# TAVRIN_BUILD_NUMBER. Calling it again on a target replaces its values, so a test folder can
# override the defaults that tavrin_tests gives every test executable.
#
# The main program's values, for its target: tavrin_bundle_info(tavrin ${TAVRIN_MAIN_BUNDLE_INFO})
set(TAVRIN_MAIN_BUNDLE_INFO NAME "Tavrin" DISPLAY_NAME "Tavrin" IDENTIFIER "com.tavrin.macos.direct")

function(tavrin_bundle_info target)
    cmake_parse_arguments(ARG "" "NAME;DISPLAY_NAME;IDENTIFIER;SHORT_VERSION;VERSION" "" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tavrin_bundle_info(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT DEFINED ARG_SHORT_VERSION)
        set(ARG_SHORT_VERSION ${CMAKE_PROJECT_VERSION})
    endif()
    if(NOT DEFINED ARG_VERSION)
        set(ARG_VERSION ${TAVRIN_BUILD_NUMBER})
    endif()
    set(entries "")
    foreach(pair NAME=CFBundleName DISPLAY_NAME=CFBundleDisplayName IDENTIFIER=CFBundleIdentifier
            SHORT_VERSION=CFBundleShortVersionString VERSION=CFBundleVersion)
        string(REPLACE "=" ";" kv ${pair})
        list(GET kv 0 argument)
        list(GET kv 1 key)
        if(DEFINED ARG_${argument})
            string(REPLACE "\\" "\\\\" value "${ARG_${argument}}")
            string(REPLACE "\"" "\\\"" value "${value}")
            string(APPEND entries "    {\"${key}\", \"${value}\"},\n")
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY TAVRIN_BUNDLE_INFO_ENTRIES "${entries}")

    # The source reads the values through a generator expression, so it is made only once.
    get_property(source TARGET ${target} PROPERTY TAVRIN_BUNDLE_INFO_SOURCE)
    if(source)
        return()
    endif()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundle_info.cpp)
    file(GENERATE OUTPUT ${source} CONTENT
"// Generated by tavrin_bundle_info: the bundle information of ${target}.
#include \"platform/bundle/MainBundleInfo.h\"

namespace {

constexpr platform::BundleInfoEntry kEntries[] = {
$<TARGET_PROPERTY:${target},TAVRIN_BUNDLE_INFO_ENTRIES>};

struct BundleInfoRegistration {
    BundleInfoRegistration() { platform::registerMainBundleInfo(kEntries, sizeof kEntries / sizeof kEntries[0]); }
} const registration;

}  // namespace
")
    set_property(TARGET ${target} PROPERTY TAVRIN_BUNDLE_INFO_SOURCE ${source})
    target_sources(${target} PRIVATE ${source})
    # It includes one header without standard-library headers: it costs a fraction of a second
    # alone, and mapping a precompiled header, or joining a unity batch, would cost more.
    set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    target_link_libraries(${target} PRIVATE platform_bundle)
endfunction()

# ---------------------------------------------------------------------------------------------
# tavrin_resources(<target> FILES <file>...)
# Copies a target's resource files into share/tavrin/ of the build tree when the target is
# built (the folder platform::Bundle::main() finds beside bin/), and installs a program's into
# <prefix>/share/tavrin/. Resources are flat: one folder, names unique across the tree.
function(tavrin_resources target)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    if(TARGET ${target}_resources)
        message(FATAL_ERROR "tavrin_resources(${target}): list all of the target's resources in one call")
    endif()
    set(sources "")
    set(outputs "")
    foreach(file IN LISTS ARG_FILES)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE source)
        cmake_path(GET source FILENAME name)
        if(name STREQUAL "Info.json")
            message(FATAL_ERROR "tavrin_resources(${target}): Info.json is a bundle's information, not a resource")
        endif()
        set(output ${TAVRIN_RESOURCE_DIR}/${name})
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVRIN_RESOURCE_DIR}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
            DEPENDS ${source}
            COMMENT "Resource ${name}"
            VERBATIM)
        list(APPEND sources ${source})
        list(APPEND outputs ${output})
    endforeach()
    add_custom_target(${target}_resources DEPENDS ${outputs})
    add_dependencies(${target} ${target}_resources)
    # A test executable's resources stay in the build tree.
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "tavrin_test_main" IN_LIST links)
        install(FILES ${sources} DESTINATION share/tavrin)
    endif()
endfunction()
