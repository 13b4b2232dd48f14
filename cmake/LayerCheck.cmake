# Fails the configure step when a file includes a header of a layer above its own, so that the
# layer map in docs/ARCHITECTURE.md cannot drift. Ranks go up the stack; a header's layer is the
# first folder of its include path ("bedrune/Logger.h" is Bedrune's). Test support (testbed) sits
# beside the stack and may be included by any test.
include_guard(GLOBAL)

# folder or include prefix = rank
set(TAVRIN_LAYER_RANKS
    platform=0 pelorin=0 platform_dbus_testing=0 platform_keychain_testing=0
    foundation=1 bedrune=1 bedrune_testing=1
    framework=2 tessary=2
    requests=3 codrel=3
    api=4 parlon=4
    ui=7 pantrel=7 facetta=7)

function(tavrin_check_layers)
    set(violations "")
    foreach(pair IN LISTS TAVRIN_LAYER_RANKS)
        string(REPLACE "=" ";" kv ${pair})
        list(GET kv 0 name)
        list(GET kv 1 rank)
        set(rank_of_${name} ${rank})
    endforeach()
    foreach(folder platform foundation framework requests api ui)
        file(GLOB_RECURSE files ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
        foreach(file IN LISTS files)
            file(STRINGS ${file} includes REGEX "^#include \"[A-Za-z_]+/")
            foreach(line IN LISTS includes)
                string(REGEX MATCH "\"([A-Za-z_]+)/" _ "${line}")
                set(prefix ${CMAKE_MATCH_1})
                if(DEFINED rank_of_${prefix} AND rank_of_${prefix} GREATER rank_of_${folder})
                    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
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
