# Fails the configure step when a file includes a header of a layer above its own, so that the
# layer map in docs/ARCHITECTURE.md cannot drift. Ranks go up the stack; a header's layer is the
# first folder of its include path ("bedrune/Logger.h" is Bedrune's), a file's layer is the longest
# folder below the source root that the table names. Test support (testbed) sits beside the stack
# and may be included by any test. Modules of one rank may use each other.
include_guard(GLOBAL)

# include prefix = rank
set(TAVRIN_LAYER_RANKS
    platform=0 pelorin=0 platform_dbus_testing=0 platform_keychain_testing=0
    platform_systemvpn_testing=0 platform_update_testing=0
    bedrune=1 bedrune_testing=1
    tessary=2
    codrel=3
    parlon=4
    gorvath=5 partola=5 helper=5 echovan=5 settora=5 acctora=5 skyvet=5
    sorvex=6 placora=6 conduxa=6
    nevari=7 grelwin=7 tarnel=7 haltren=7
    pantrel=8 facetta=8)

# source folder = rank (the longest matching folder counts)
set(TAVRIN_FOLDER_RANKS
    platform=0 foundation=1 framework=2 requests=3 api=4
    serverconfig=5 vpn/core/partola=5 helperclient=5 quality=5 preferences=5 account=5 wlan=5
    helpertool=6 proxy=6 locations=6 vpn/core/conduxa=6
    vpn=7
    ui=8
    app=9 launcher=9)

function(tavrin_check_layers)
    foreach(pair IN LISTS TAVRIN_LAYER_RANKS)
        string(REPLACE "=" ";" kv ${pair})
        list(GET kv 0 name)
        list(GET kv 1 rank)
        set(rank_of_${name} ${rank})
    endforeach()
    set(violations "")
    file(GLOB top_folders LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
    foreach(top IN LISTS top_folders)
        if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top} OR top MATCHES "^(testbed|bench|build.*|\\..*)$")
            continue()
        endif()
        file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR}
             ${CMAKE_SOURCE_DIR}/${top}/*.h ${CMAKE_SOURCE_DIR}/${top}/*.cpp)
        foreach(rel IN LISTS files)
            _tavrin_folder_rank(${rel} file_rank)
            if(file_rank STREQUAL "")
                continue()
            endif()
            file(STRINGS ${CMAKE_SOURCE_DIR}/${rel} includes REGEX "^#include \"[A-Za-z_]+/")
            foreach(line IN LISTS includes)
                string(REGEX MATCH "\"([A-Za-z_]+)/" _ "${line}")
                set(prefix ${CMAKE_MATCH_1})
                if(DEFINED rank_of_${prefix} AND rank_of_${prefix} GREATER file_rank)
                    list(APPEND violations "${rel}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(violations)
        list(JOIN violations "\n  " text)
        message(FATAL_ERROR "Headers included from a layer above:\n  ${text}")
    endif()
endfunction()

function(_tavrin_folder_rank path out)
    set(best_length 0)
    set(best_rank "")
    foreach(pair IN LISTS TAVRIN_FOLDER_RANKS)
        string(REPLACE "=" ";" kv ${pair})
        list(GET kv 0 folder)
        list(GET kv 1 rank)
        string(LENGTH "${folder}" length)
        string(FIND "${path}" "${folder}/" at)
        if(at EQUAL 0 AND length GREATER best_length)
            set(best_length ${length})
            set(best_rank ${rank})
        endif()
    endforeach()
    set(${out} "${best_rank}" PARENT_SCOPE)
endfunction()
