target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/commandtester.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commandtester.h
    ${CMAKE_CURRENT_LIST_DIR}/radiostate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radiostate.h
    ${CMAKE_CURRENT_LIST_DIR}/serialexchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialexchange.h
)
