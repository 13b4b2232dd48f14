# Build conventions shared by every target of the tree.
include_guard(GLOBAL)
include(GoogleTest)
include(GNUInstallDirs)
include(SelfContained)

find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
# The user interface: Qt 6.4 Widgets, QtDBus for the desktop services, Qt Test for widget tests.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Test)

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
# Inline functions and the template code instantiated in every library stay inside the library
# that uses them: exported, they were nine tenths of each library's dynamic symbols, which the
# dynamic linker resolves at every start and the package tools read one by one. Their static
# locals stay exported, so each still exists once per process.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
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

set(TAVRIN_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Werror
    # g++ 12's optimiser reports overlaps, overflows, truncations and uninitialised reads inside
    # libstdc++'s copies, Asio's address types and length-measured snprintf calls that cannot
    # happen, and deletes of "unallocated objects" in an std::expected's destructor that an
    # std::optional emplaced; optimised builds still show them, without failing.
    "$<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict;-Wno-error=maybe-uninitialized;-Wno-error=array-bounds;-Wno-error=stringop-overflow;-Wno-error=stringop-overread;-Wno-error=format-truncation;-Wno-error=free-nonheap-object>")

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
# Build speed: unity batches, linker, debug information, the compiler's own garbage collection.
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
    # Quoted, so that two or more flags stay one list inside the generator expression.
    add_compile_options("$<$<CONFIG:Debug>:${_debug_info}>")
endif()
# g++ collects its own garbage once its heap passes 128 MB, and again at each doubling. The unity
# batches grow to 1-3 GB and collected several times each, walking the whole heap every time.
# Collecting from 1 GB on costs up to a gigabyte more memory per job (docs/ARCHITECTURE.md).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=ggc-min-heapsize=1048576)
endif()

# ---------------------------------------------------------------------------------------------
# Precompiled headers of the heavy third-party headers, each built once and reused by every
# project target of its kind: "tests" gives the tests one with the test frameworks and the
# libraries none; "split" also gives the libraries one without the test frameworks; "shared" gives
# every target the one with them.
function(_tavrin_pch name)
    cmake_parse_arguments(ARG "" "" "QT" ${ARGN})
    set(headers ${ARG_UNPARSED_ARGUMENTS})
    set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// Anchor of a shared precompiled header.\n")
    endif()
    add_library(${name} OBJECT ${source})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    target_precompile_headers(${name} PRIVATE ${headers})
    target_compile_options(${name} PRIVATE ${TAVRIN_WARNINGS})
    foreach(component IN LISTS ARG_QT)
        target_link_libraries(${name} PRIVATE Qt6::${component})
    endforeach()
    if(ARG_QT)
        target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
    endif()
    if(TAVRIN_CCACHE)
        target_compile_options(${name} PRIVATE -fpch-preprocess)
    endif()
    foreach(header IN LISTS headers)
        if(header MATCHES "gtest|gmock")
            target_include_directories(${name} SYSTEM PRIVATE
                $<TARGET_PROPERTY:gtest,INTERFACE_INCLUDE_DIRECTORIES>
                $<TARGET_PROPERTY:gmock,INTERFACE_INCLUDE_DIRECTORIES>)
            break()
        endif()
    endforeach()
endfunction()

set(_library_pch_headers <nlohmann/json.hpp> <asio.hpp>)
# Tests take JSON but not Asio: the few that use Asio include it, and every test batch would
# otherwise map its 77 MB of declarations.
set(_test_pch_headers <nlohmann/json.hpp>)
# GoogleMock stays out too: a handful of test files use its matchers and include it, and every
# other test batch paid a second a piece to map it and instantiate what its inline functions use.
if(TARGET gtest)
    list(APPEND _test_pch_headers <gtest/gtest.h>)
endif()
if(TAVRIN_PCH STREQUAL "tests")
    # Nothing maps it in a tree without tests.
    if(TARGET gtest)
        _tavrin_pch(tavrin_test_pch ${_test_pch_headers})
        set(TAVRIN_TEST_PCH tavrin_test_pch)
    endif()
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

# Qt's headers are heavy whatever the target, so every Qt target, library or test, maps one of two
# precompiled headers: Gui targets one with the painting headers, Widgets targets one that adds the
# widget and item-model headers (never <QtWidgets> whole). A Gui target never takes the Widgets one:
# when the compiler refuses a precompiled header it reads the header's text, and a Gui target has
# no Widgets include path. Core-only targets keep the header of their kind above.
if(NOT TAVRIN_PCH STREQUAL "off")
    set(_qt_gui_pch_headers ${_test_pch_headers} <QObject> <QString> <QPainter> <QImage>)
    _tavrin_pch(tavrin_qt_gui_pch ${_qt_gui_pch_headers} QT Gui)
    _tavrin_pch(tavrin_qt_widgets_pch ${_qt_gui_pch_headers} <QWidget> <QAbstractItemModel> QT Widgets)
    set(TAVRIN_QT_GUI_PCH tavrin_qt_gui_pch)
    set(TAVRIN_QT_WIDGETS_PCH tavrin_qt_widgets_pch)
endif()

# _tavrin_common(<target> [LIBRARY|TEST|QT_GUI|QT_WIDGETS])
function(_tavrin_common target kind)
    target_compile_options(${target} PRIVATE ${TAVRIN_WARNINGS})
    set(pch ${TAVRIN_${kind}_PCH})
    if(pch AND kind MATCHES "^QT_" AND TARGET gtest)
        # The Qt headers carry the test frameworks' headers too: a library that maps it needs
        # their folders only should the compiler refuse the header and read its text.
        target_include_directories(${target} SYSTEM PRIVATE
            $<TARGET_PROPERTY:gtest,INTERFACE_INCLUDE_DIRECTORIES>
            $<TARGET_PROPERTY:gmock,INTERFACE_INCLUDE_DIRECTORIES>)
    endif()
    if(pch)
        target_precompile_headers(${target} REUSE_FROM ${pch})
        if(TAVRIN_CCACHE)
            target_compile_options(${target} PRIVATE -fpch-preprocess)
        endif()
    endif()
endfunction()

# The precompiled-header kind of a target from the Qt components it uses.
function(_tavrin_qt_kind out default)
    set(kind ${default})
    if("Widgets" IN_LIST ARGN OR "Test" IN_LIST ARGN)
        set(kind QT_WIDGETS)
    elseif("Gui" IN_LIST ARGN)
        set(kind QT_GUI)
    endif()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

# Turns on the meta-object compiler for one target. Its sources include their own moc output
# (`#include "moc_<Class>.cpp"`), so the file automoc adds holds nothing and is built without the
# precompiled header: mapping the Qt one costs seconds per target.
function(_tavrin_automoc target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Links Qt components publicly and turns on the meta-object compiler for one target. Qt's lower-case
# `signals`, `slots` and `emit` would meet GLib's and other headers' names: Qt code says Q_SIGNALS,
# Q_SLOTS and Q_EMIT, in every Qt target and what links it, so the precompiled headers agree.
function(_tavrin_link_qt target)
    foreach(component IN LISTS ARGN)
        target_link_libraries(${target} PUBLIC Qt6::${component})
    endforeach()
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
    _tavrin_automoc(${target})
endfunction()

# tavrin_library(<target> [STATIC] SOURCES ... PUBLIC_DEPS ... PRIVATE_DEPS ... [QT <component>...])
# Public headers live in <folder>/include/<layer>/..., included as "<layer>/<Class>.h".
# QT links those Qt 6 components (Core, Gui, Widgets, DBus, Test) publicly and runs moc.
function(tavrin_library target)
    cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;QT" ${ARGN})
    if(ARG_STATIC)
        add_library(${target} STATIC ${ARG_SOURCES})
    else()
        add_library(${target} SHARED ${ARG_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    _tavrin_qt_kind(kind LIBRARY ${ARG_QT})
    if(ARG_QT)
        _tavrin_link_qt(${target} ${ARG_QT})
    endif()
    _tavrin_common(${target} ${kind})
    # Installed beside the other libraries of the tree, which it finds there.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
endfunction()

# tavrin_program(<executable> [SELF_CONTAINED])
# A program the installation ships in <prefix>/bin: it finds the tree's libraries in
# <prefix>/lib/tavrin, where exactly the libraries the installed programs load are installed.
# SELF_CONTAINED carries them inside instead (cmake/SelfContained.cmake): the client does, since
# loading and binding some fifty libraries of its own cost its start and memory.
function(tavrin_program target)
    cmake_parse_arguments(ARG "SELF_CONTAINED" "" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION bin)
    if(ARG_SELF_CONTAINED)
        tavrin_self_contained(${target})
        return()
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/tavrin")
    get_property(programs GLOBAL PROPERTY TAVRIN_INSTALLED_PROGRAMS)
    if(NOT programs)
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tavrin_install_program_libraries)")
    endif()
    set_property(GLOBAL APPEND PROPERTY TAVRIN_INSTALLED_PROGRAMS ${target})
endfunction()

# Read once every program and its links are known: the shared libraries of the programs' closure,
# found by the walk that makes self-contained programs, less those the linked programs do not load.
function(_tavrin_install_program_libraries)
    get_property(programs GLOBAL PROPERTY TAVRIN_INSTALLED_PROGRAMS)
    set(_visited "")
    set(_closure "")
    set(_outside "")
    foreach(program IN LISTS programs)
        get_property(links TARGET ${program} PROPERTY LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(NOT link MATCHES "^::@")
                _tavrin_closure_visit(${link} ${program})
            endif()
        endforeach()
    endforeach()
    set(libraries "")
    foreach(library IN LISTS _closure)
        get_target_property(type ${library} TYPE)
        if(type STREQUAL "SHARED_LIBRARY")
            list(APPEND libraries ${library})
        endif()
    endforeach()
    if(NOT libraries)
        return()
    endif()
    install(TARGETS ${libraries} LIBRARY DESTINATION lib/tavrin
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}")
    set(executables "")
    foreach(program IN LISTS programs)
        list(APPEND executables "${installed}/bin/$<TARGET_FILE_NAME:${program}>")
    endforeach()
    set(names "")
    foreach(library IN LISTS libraries)
        list(APPEND names "$<TARGET_FILE_NAME:${library}>")
    endforeach()
    install(CODE "set(TAVRIN_PROGRAMS \"${executables}\")
        set(TAVRIN_LIBRARY_FOLDER \"${installed}/lib/tavrin\")
        set(TAVRIN_LIBRARIES \"${names}\")
        include([[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstalledProgramLibraries.cmake]])")
endfunction()

# tavrin_library_sources(<target> SOURCES ...)
# Adds the sources of a later folder to a library made elsewhere (the interface's folders all
# build facetta); the folder's include/ folder becomes part of the library's public headers.
function(tavrin_library_sources target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    set(sources "")
    foreach(file IN LISTS ARG_SOURCES)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
        list(APPEND sources ${absolute})
    endforeach()
    target_sources(${target} PRIVATE ${sources})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
endfunction()

# The label every test of a folder carries: the library it tests, found by the longest folder
# prefix below (platform layers carry their layer's name and "platform"). A test folder that maps
# to no library stops the configure step, so a new or renamed folder cannot go unlabelled.
set(TAVRIN_FOLDER_LABELS
    foundation=bedrune framework/tessary=tessary requests=codrel api=parlon serverconfig=gorvath
    vpn/core=conduxa vpn/core/partola=partola vpn/ikev2=nevari vpn/wireguard=grelwin
    vpn/openvpn=tarnel vpn/killswitch=haltren helperclient=helper helpertool=helpertool
    proxy=sorvex quality=echovan locations=placora preferences=settora account=acctora wlan=skyvet
    ui/kit=pantrel ui=facetta app=tavrin app/engine=app app/services=app app/controllers=app app/main=app launcher=startel packaging=package testbed=testbed)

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

# User-interface tests add: widgets offscreen, a private runtime folder (Qt wants it 0700), the
# folder gallery tests write their pictures into, and leak suppressions for system libraries.
set(TAVRIN_UI_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${TAVRIN_UI_RUNTIME_DIR})
file(CHMOD ${TAVRIN_UI_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(TAVRIN_UI_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "XDG_RUNTIME_DIR=${TAVRIN_UI_RUNTIME_DIR}"
    "TAVRIN_GALLERY_DIR=${CMAKE_BINARY_DIR}/gallery"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testbed/desktop/lsan-suppressions.txt:print_suppressions=0")

# tavrin_tests(<name> [UI|X11 [TRAY]] [OWN_MAIN] [CASES] [IN <executable>] SOURCES ... DEPS ...
#              LABELS ... [TIMEOUT <s>] [FIXTURE <name>] [COST <n>])
# FIXTURE: every test of the part requires that CTest fixture (run after its set-up).
# COST: for the longest tests. A fresh tree has no timings, so CTest starts tests in the order they
# were made, and a long one made late runs nearly alone at the end of a two-core run; a cost
# starts it among the first.
# UI: the user-interface test main (a QApplication offscreen whose loop drains the main queue),
# the label "ui" and the user-interface environment above.
# X11: the X test main (its own Xvfb, a QApplication on xcb), the labels "ui", "system" and "x11",
# and the user-interface environment without the offscreen platform; with OWN_MAIN the sources
# bring the main, which starts the X server itself. TRAY: the X test main also
# makes a private dbus-daemon the session bus, before the QApplication exists.
# OWN_MAIN: the sources bring their own main (one that must act before any thread starts, such
# as entering a network namespace of its own), in place of the shared test main.
# CASES: one CTest test per case, for cases that need a process of their own. Among them every
# part whose cases each start a keyring on a private bus: GLib keeps one session-bus connection per
# process, which on a loaded machine can still be the last case's, closed, when the next case asks.
# IN: the sources join the test executable an earlier call made (same main), as a part of it:
# its CTest tests run that executable on this part's cases only (CaseSelection.h).
#
# Each executable costs a unity batch, a link and a start of the test discovery, so a folder's
# kinds of tests (unit, concurrency, system) are parts of one executable. The sources of all its
# parts share its batches: a name local to a file must be unique within the executable.
#
# Starting and ending a sanitized process costs more than most cases take, so the cases of a part,
# unit or system, run in one process, as one CTest test named after the part; scripts/test -R
# still picks single cases out of it (TAVRIN_CASE_SELECTION, read by the test mains). X tests,
# OWN_MAIN executables and CASES ones get one CTest test per case, each in its own process, with
# TIMEOUT (default 180 s) each; a grouped part gets five times its TIMEOUT. They are hang guards,
# not measures: under a load of six per core one case took 44 s, and one grouped part 495 s.
function(tavrin_tests name)
    if(NOT TAVRIN_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "UI;X11;TRAY;OWN_MAIN;CASES" "TIMEOUT;FIXTURE;IN;COST" "SOURCES;DEPS;LABELS" ${ARGN})
    set(cost "")
    if(ARG_COST)
        set(cost COST ${ARG_COST})
    endif()
    set(main_kind TEST)
    if(ARG_UI)
        set(main_kind UI)
    elseif(ARG_X11 AND ARG_TRAY)
        set(main_kind X11_TRAY)
    elseif(ARG_X11)
        set(main_kind X11)
    endif()
    if(ARG_OWN_MAIN AND ARG_X11)
        set(main_kind X11_OWN_MAIN)
    elseif(ARG_OWN_MAIN)
        set(main_kind OWN_MAIN)
    endif()
    set(environment ${TAVRIN_TEST_ENVIRONMENT})
    if(ARG_UI)
        list(APPEND environment ${TAVRIN_UI_TEST_ENVIRONMENT})
    elseif(ARG_X11)
        set(x11_environment ${TAVRIN_UI_TEST_ENVIRONMENT})
        list(FILTER x11_environment EXCLUDE REGEX "^QT_QPA_PLATFORM=")
        list(APPEND environment ${x11_environment})
    endif()
    if(ARG_IN)
        set(target ${ARG_IN})
        get_property(host_kind TARGET ${target} PROPERTY TAVRIN_TEST_MAIN_KIND)
        if(NOT host_kind OR main_kind MATCHES "OWN_MAIN" OR NOT host_kind STREQUAL main_kind)
            message(FATAL_ERROR "tavrin_tests(${name} IN ${target}): ${target} must be a test executable made "
                                "earlier with the same shared main (${main_kind}), not ${host_kind}")
        endif()
        target_sources(${target} PRIVATE ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    else()
        set(target ${name})
        _tavrin_test_executable(${target} ${main_kind} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
    endif()
    set(selection "")
    if(NOT main_kind MATCHES "OWN_MAIN")
        _tavrin_test_part(${target} ${name} ${ARG_SOURCES})
        set_property(GLOBAL PROPERTY TAVRIN_TEST_EXECUTABLE_OF:${name} ${target})
        set(selection "@${name}")
    endif()
    _tavrin_component_labels(labels)
    list(APPEND labels ${ARG_LABELS})
    if(ARG_UI)
        list(APPEND labels ui)
    elseif(ARG_X11)
        list(APPEND labels ui system x11)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    if(NOT (ARG_CASES OR ARG_X11 OR ARG_OWN_MAIN))
        # A failing case is named by the brief output that --output-on-failure shows.
        add_test(NAME ${name} COMMAND ${target} --gtest_brief=1 --gtest_filter=${selection})
        math(EXPR batch_timeout "${ARG_TIMEOUT} * 5")
        set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}"
                             ENVIRONMENT_MODIFICATION "WAYLAND_DISPLAY=unset:" TIMEOUT ${batch_timeout}
                             FIXTURES_REQUIRED "${ARG_FIXTURE}" ${cost})
        return()
    endif()
    # Listed when linked: the listings then share the build's cores, where at test time CTest ran
    # them one after another before its first test.
    gtest_discover_tests(${target}
        DISCOVERY_MODE POST_BUILD
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS
        TEST_FILTER "${selection}"
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${cost})
    # List-valued properties do not survive the file discovery writes, so a second file, read
    # after the discovered tests, sets them on each test.
    set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(GENERATE OUTPUT ${properties_file} CONTENT
"foreach(test IN LISTS ${name}_TESTS)
    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${environment}\"
                         ENVIRONMENT_MODIFICATION \"WAYLAND_DISPLAY=unset:\" FIXTURES_REQUIRED \"${ARG_FIXTURE}\")
endforeach()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# tavrin_test_sources(<part> <source>...)
# More sources of a part an earlier tavrin_tests call made, from another folder (a subfolder's
# cases that run with its library's).
function(tavrin_test_sources name)
    if(NOT TAVRIN_TESTS)
        return()
    endif()
    get_property(target GLOBAL PROPERTY TAVRIN_TEST_EXECUTABLE_OF:${name})
    if(NOT target)
        message(FATAL_ERROR "tavrin_test_sources(${name}): no test part of that name was made before")
    endif()
    target_sources(${target} PRIVATE ${ARGN})
    _tavrin_test_part(${target} ${name} ${ARGN})
endfunction()

# The executable of a first tavrin_tests call: its sources, the shared main of its kind, a main
# bundle, the test flags.
function(_tavrin_test_executable target main_kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    set_property(TARGET ${target} PROPERTY TAVRIN_TEST_MAIN_KIND ${main_kind})
    set(kind TEST)
    if(main_kind STREQUAL "UI")
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} tavrin_ui_test_main GTest::gmock)
        set(kind QT_WIDGETS)
    elseif(main_kind STREQUAL "OWN_MAIN")
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock)
    elseif(main_kind MATCHES "^X11")
        set(x11_main tavrin_x11_test_main)
        if(main_kind STREQUAL "X11_TRAY")
            set(x11_main tavrin_x11_tray_test_main)
        elseif(main_kind STREQUAL "X11_OWN_MAIN")
            set(x11_main "")
        endif()
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${x11_main} GTest::gmock)
        set(kind QT_WIDGETS)
    else()
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} tavrin_test_main GTest::gmock)
    endif()
    if(kind STREQUAL "QT_WIDGETS")
        _tavrin_automoc(${target})
    endif()
    # Every test sees a main bundle; a test folder may set other values after this call.
    string(REPLACE "_" "-" identifier ${target})
    tavrin_bundle_info(${target} NAME ${target} DISPLAY_NAME ${target} IDENTIFIER com.tavrin.tests.${identifier})
    _tavrin_common(${target} ${kind})
    if(TAVRIN_SANITIZE MATCHES "undefined")
        # A test's own code is built with AddressSanitizer only: UndefinedBehaviorSanitizer's checks
        # of gtest's and gmock's expansions cost a third of a test batch's compile time, and the code
        # under test, every library and program, keeps both.
        target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
    if(TAVRIN_SANITIZE MATCHES "address")
        # Nor does AddressSanitizer instrument a test's own stack frames: the red zones around each
        # temporary of every EXPECT made a third of a test batch's machine code. Heap and global
        # accesses stay checked everywhere, and the libraries and programs keep their stack checks.
        target_compile_options(${target} PRIVATE --param=asan-stack=0)
    endif()
    if(TAVRIN_DEBUG_INFO)
        # Nor does a test's own code carry debug information: GoogleTest names a failing check by
        # its file and line from the preprocessor, and a sanitizer's report keeps the file and line
        # of each library and program frame, which keep their line tables. A test batch's line
        # tables (every inline and template function of the frameworks) cost a sixth of its
        # compile time. The precompiled headers, built with them, still serve it.
        target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g0>)
    endif()
endfunction()

# Records which source files make the part <name> of a test executable, in a table generated
# into the executable (CaseSelection.h reads it). A file belongs to one part.
function(_tavrin_test_part target name)
    set(entries "")
    foreach(source IN LISTS ARGN)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        get_property(owner GLOBAL PROPERTY "TAVRIN_TEST_PART_OF:${target}:${path}")
        if(owner AND NOT owner STREQUAL name)
            # A helper file two parts share is compiled once and listed for the first: cases in
            # it would run with that part only.
            continue()
        endif()
        set_property(GLOBAL PROPERTY "TAVRIN_TEST_PART_OF:${target}:${path}" ${name})
        string(APPEND entries "    {\"${name}\", \"${path}\"},\n")
    endforeach()
    set_property(TARGET ${target} APPEND_STRING PROPERTY TAVRIN_TEST_PART_ENTRIES "${entries}")
    get_property(source TARGET ${target} PROPERTY TAVRIN_TEST_PARTS_SOURCE)
    if(source)
        return()
    endif()
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_test_parts.cpp)
    file(GENERATE OUTPUT ${source} CONTENT
"// Generated by tavrin_tests: the source files of each part of ${target}.
#include \"CaseSelection.h\"

namespace {

const testbed::TestPartFile kTestPartFilesOf_${target}[] = {
$<TARGET_PROPERTY:${target},TAVRIN_TEST_PART_ENTRIES>};

const testbed::TestPartsRegistration testPartsOf_${target}(kTestPartFilesOf_${target},
    sizeof kTestPartFilesOf_${target} / sizeof kTestPartFilesOf_${target}[0]);

}  // namespace
")
    set_property(TARGET ${target} PROPERTY TAVRIN_TEST_PARTS_SOURCE ${source})
    target_sources(${target} PRIVATE ${source})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/testbed/support/main)
endfunction()

# A test or benchmark that starts whole helper programs (helpertool/tests/HelperInstance): the
# instance's source, the helper program and its probe built first, and their paths. Every
# instance's root lies under one folder near the top of the build tree: openvpn's management
# socket is deep inside a root, and a socket path has at most 107 bytes.
function(tavrin_uses_helper_instances target)
    if(NOT TARGET ${target})
        return()
    endif()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/helpertool/tests/HelperInstance.cpp)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/helpertool/tests)
    add_dependencies(${target} tavrin-helper helpertool_probe)
    target_compile_definitions(${target} PRIVATE
        TAVRIN_HELPER_PROGRAM="$<TARGET_FILE:tavrin-helper>"
        TAVRIN_HELPERTOOL_PROBE="$<TARGET_FILE:helpertool_probe>")
endfunction()

# ---------------------------------------------------------------------------------------------
# Bundle information: each executable carries its own values, compiled into it and handed to
# platform::Bundle before main() runs.
#
# tavrin_bundle_info(<executable> [NAME <text>] [DISPLAY_NAME <text>] [IDENTIFIER <text>]
#                    [SHORT_VERSION <text>] [VERSION <text>] [SUPPORT_EMAIL <text>])
# Sets "CFBundleName", "CFBundleDisplayName", "CFBundleIdentifier",
# "CFBundleShortVersionString", "CFBundleVersion" and "SupportEmail". A key left out is absent, except the
# versions: the short version defaults to the project version, the build number to
# TAVRIN_BUILD_NUMBER. Calling it again on a target replaces its values, so a test folder can
# override the defaults that tavrin_tests gives every test executable.
#
# The main program's values, for its target: tavrin_bundle_info(tavrin ${TAVRIN_MAIN_BUNDLE_INFO})
set(TAVRIN_SUPPORT_EMAIL "support@tavrin.test" CACHE STRING "The address the client's support mails go to")
set(TAVRIN_MAIN_BUNDLE_INFO NAME "Tavrin" DISPLAY_NAME "Tavrin" IDENTIFIER "com.tavrin.macos.direct"
    SUPPORT_EMAIL "${TAVRIN_SUPPORT_EMAIL}")

function(tavrin_bundle_info target)
    cmake_parse_arguments(ARG "" "NAME;DISPLAY_NAME;IDENTIFIER;SHORT_VERSION;VERSION;SUPPORT_EMAIL" "" ${ARGN})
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
            SHORT_VERSION=CFBundleShortVersionString VERSION=CFBundleVersion SUPPORT_EMAIL=SupportEmail)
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
# tavrin_resources(<target> [DESTINATION <subfolder>] FILES <file>...)
# Copies a target's resource files into share/tavrin/ of the build tree (or its subfolder, a
# library's own bundle such as share/tavrin/facetta/) when the target is built (the folder
# platform::Bundle::main() finds beside bin/), and installs a program's or library's into
# <prefix>/share/tavrin/. Names are unique within a folder. One call per target and folder.
function(tavrin_resources target)
    cmake_parse_arguments(ARG "" "DESTINATION" "FILES" ${ARGN})
    set(folder ${TAVRIN_RESOURCE_DIR})
    set(install_folder share/tavrin)
    set(suffix "")
    if(ARG_DESTINATION)
        if(ARG_DESTINATION MATCHES "(^|/)\\.\\.?(/|$)|^/")
            message(FATAL_ERROR "tavrin_resources(${target}): DESTINATION ${ARG_DESTINATION} must stay below share/tavrin")
        endif()
        set(folder ${TAVRIN_RESOURCE_DIR}/${ARG_DESTINATION})
        set(install_folder share/tavrin/${ARG_DESTINATION})
        string(MAKE_C_IDENTIFIER "_${ARG_DESTINATION}" suffix)
    endif()
    set(resources_target ${target}_resources${suffix})
    if(TARGET ${resources_target})
        message(FATAL_ERROR "tavrin_resources(${target}): list all of the target's resources of one folder in one call")
    endif()
    set(sources "")
    set(outputs "")
    foreach(file IN LISTS ARG_FILES)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE source)
        cmake_path(GET source FILENAME name)
        # The main bundle's information is compiled in; a library bundle's is its Info.json.
        if(name STREQUAL "Info.json" AND NOT ARG_DESTINATION)
            message(FATAL_ERROR "tavrin_resources(${target}): Info.json is a bundle's information, not a resource")
        endif()
        set(output ${folder}/${name})
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
            DEPENDS ${source}
            COMMENT "Resource ${name}"
            VERBATIM)
        list(APPEND sources ${source})
        list(APPEND outputs ${output})
    endforeach()
    add_custom_target(${resources_target} DEPENDS ${outputs})
    add_dependencies(${target} ${resources_target})
    # A test executable's resources stay in the build tree.
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "tavrin_test_main" IN_LIST links AND NOT "tavrin_ui_test_main" IN_LIST links
       AND NOT "tavrin_x11_test_main" IN_LIST links AND NOT "tavrin_x11_tray_test_main" IN_LIST links)
        install(FILES ${sources} DESTINATION ${install_folder})
    endif()
endfunction()

# ---------------------------------------------------------------------------------------------
# tavrin_bundle_folder(<target> FOLDER <name> IDENTIFIER <text> LINKS <resource>=<absolute path>...)
# Makes a library's bundle folder share/tavrin/<name>/ of the build tree when the target is
# built, and installs it: an "Info.json" carrying the identifier, and each resource a symbolic
# link to an outside program (found when the build was configured), so that the library runs the
# program by its bundle's resource path and never searches the PATH.
function(tavrin_bundle_folder target)
    cmake_parse_arguments(ARG "" "FOLDER;IDENTIFIER" "LINKS" ${ARGN})
    if(NOT ARG_FOLDER OR NOT ARG_IDENTIFIER OR ARG_FOLDER MATCHES "/|^\\.\\.?$")
        message(FATAL_ERROR "tavrin_bundle_folder(${target}): a plain FOLDER name and an IDENTIFIER are needed")
    endif()
    set(folder ${TAVRIN_RESOURCE_DIR}/${ARG_FOLDER})
    set(staged ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FOLDER}-bundle)
    file(MAKE_DIRECTORY ${staged})
    file(WRITE ${staged}/Info.json "{\"CFBundleIdentifier\": \"${ARG_IDENTIFIER}\"}\n")
    set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                 COMMAND ${CMAKE_COMMAND} -E copy ${staged}/Info.json ${folder}/Info.json)
    set(outputs ${folder}/Info.json)
    foreach(link IN LISTS ARG_LINKS)
        string(REPLACE "=" ";" pair ${link})
        list(GET pair 0 name)
        list(GET pair 1 destination)
        if(NOT IS_ABSOLUTE ${destination} OR name MATCHES "/")
            message(FATAL_ERROR "tavrin_bundle_folder(${target}): ${link} must be <name>=<absolute path>")
        endif()
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink ${destination} ${folder}/${name})
        list(APPEND outputs ${folder}/${name})
        install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/tavrin/${ARG_FOLDER}\")
            file(CREATE_LINK \"${destination}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/tavrin/${ARG_FOLDER}/${name}\" SYMBOLIC)")
    endforeach()
    add_custom_command(OUTPUT ${outputs} ${commands}
        DEPENDS ${staged}/Info.json
        COMMENT "Bundle folder ${ARG_FOLDER}"
        VERBATIM)
    add_custom_target(${target}_bundle_${ARG_FOLDER} DEPENDS ${outputs})
    add_dependencies(${target} ${target}_bundle_${ARG_FOLDER})
    install(FILES ${staged}/Info.json DESTINATION share/tavrin/${ARG_FOLDER})
endfunction()
