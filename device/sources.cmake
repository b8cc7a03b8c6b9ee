target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/devicecommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicecommands.h
    ${CMAKE_CURRENT_LIST_DIR}/devicelink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicelink.h
    ${CMAKE_CURRENT_LIST_DIR}/faulttables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/faulttables.h
    ${CMAKE_CURRENT_LIST_DIR}/radiostate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radiostate.h
    ${CMAKE_CURRENT_LIST_DIR}/serialexchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialexchange.h
    ${CMAKE_CURRENT_LIST_DIR}/statusquery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusquery.h
)
